#pragma once

#include <vorn/os/impl/FakeTwoWayStream.h>

/// Stops working at the end of its text, as a socket does when the peer has closed.
class EndingStream final : public vorn::os::impl::FakeTwoWayStream, public vorn::os::impl::InputStream {
public:
    explicit EndingStream(std::string_view text, vorn::os::impl::StringInputStream* target = nullptr)
        : FakeTwoWayStream(target) {
        getStringInputStream().add(text);
    }

    InputStream& getInputStream() override { return *this; }
    std::ptrdiff_t read(vorn::os::Bytes block) override {
        const std::ptrdiff_t count = working ? getStringInputStream().read(block) : -1;
        working = count > 0;
        return count;
    }
    void interrupt() override { working = false; }
    void close() override {}
    bool isOk() const override { return working; }

private:
    bool working = true;
};
