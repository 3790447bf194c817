#pragma once

#include <vorn/os/Clock.h>
#include <vorn/os/impl/BootstrapGroup.h>
#include <vorn/os/impl/ThreadImpl.h>

#include <mutex>

namespace vorn::os::impl {

/// A thread that asks the bootstrap group where the name server of this namespace is, and ends with the answer or
/// after five other lines. It has asked when `start` returns. Any thread may call it.
class FallbackNameClient final : public ThreadImpl {
public:
    ~FallbackNameClient() override { close(); }

    /// Asks up to three times, and shows its progress on standard error. Gives an invalid address when nobody answers.
    static Address seek(Clock& clock = Clock::system());

    /// Invalid until the answer has come.
    Address getAddress() const;

    bool threadInit() override;
    void run() override;
    void close() override;

private:
    BootstrapGroup group;
    std::string serverName;
    mutable std::mutex foundMutex;
    Address found;
};

} // namespace vorn::os::impl
