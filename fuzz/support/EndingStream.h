#pragma once

#include <vorn/os/impl/FakeTwoWayStream.h>

/// Stops working at the end of its text, as a socket does when the peer has closed, unless it is to stay writable.
class EndingStream final : public vorn::os::impl::FakeTwoWayStream, public vorn::os::impl::InputStream {
public:
    explicit EndingStream(std::string_view text, vorn::os::impl::StringInputStream* target = nullptr)
        : FakeTwoWayStream(target) {
        getStringInputStream().add(text);
    }

    InputStream& getInputStream() override { return *this; }
    std::ptrdiff_t read(vorn::os::Bytes block) override {
        const std::ptrdiff_t count = working && !ended ? getStringInputStream().read(block) : -1;
        ended = count <= 0;
        working = working && (count > 0 || writableAtEnd);
        return count;
    }
    void keepWritableAtEnd() override { writableAtEnd = true; }
    void interrupt() override { working = false; }
    void close() override {}
    bool isOk() const override { return working; }

private:
    bool working = true;
    bool writableAtEnd = false;
    bool ended = false;
};
