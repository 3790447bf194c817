#pragma once

#include <vorn/os/impl/BootstrapGroup.h>
#include <vorn/os/impl/NameServerStub.h>
#include <vorn/os/impl/ThreadImpl.h>

namespace vorn::os::impl {

/// A thread that answers name-service requests on the bootstrap group, for processes that do not know where the name
/// server is. It listens from when `start` returns. Any thread may close it.
class FallbackNameServer final : public ThreadImpl {
public:
    explicit FallbackNameServer(NameServerStub& owner) : owner(owner) {}
    ~FallbackNameServer() override { close(); }

    /// The bootstrap group, with the registration name "fallback".
    static Address getAddress() { return BootstrapGroup::getAddress(); }

    bool threadInit() override;
    void run() override;
    void close() override;

private:
    NameServerStub& owner;
    BootstrapGroup group;
};

} // namespace vorn::os::impl
