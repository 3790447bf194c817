#pragma once

#include <vorn/os/impl/StringInputStream.h>
#include <vorn/os/impl/TwoWayStream.h>

#include <string>

namespace vorn::os::impl {

/// A connection in memory, which reads the text pushed into it and keeps what is written. For one thread at a time.
class FakeTwoWayStream : public TwoWayStream {
public:
    /// `target`, if any, receives a copy of all that is written.
    explicit FakeTwoWayStream(StringInputStream* target = nullptr) : target(target) {}
    FakeTwoWayStream(const FakeTwoWayStream&) = delete;
    FakeTwoWayStream& operator=(const FakeTwoWayStream&) = delete;

    StringInputStream& getStringInputStream() { return input; }
    const std::string& getOutputText() const { return output.text; }

    /// Called with every block that is written.
    virtual void apply(std::string_view block) {
        if (target != nullptr) {
            target->add(block);
        }
    }

    InputStream& getInputStream() override { return input; }
    OutputStream& getOutputStream() override { return output; }
    const Address& getLocalAddress() const override { return address; }
    const Address& getRemoteAddress() const override { return address; }
    bool isOk() const override { return true; }
    void close() override { input.close(); }

private:
    struct ActiveStringOutputStream final : OutputStream {
        explicit ActiveStringOutputStream(FakeTwoWayStream& owner) : owner(owner) {}

        void write(std::string_view block) override {
            text += block;
            owner.apply(block);
        }
        void close() override {}
        bool isOk() const override { return true; }

        FakeTwoWayStream& owner;
        std::string text;
    };

    StringInputStream input;
    ActiveStringOutputStream output{*this};
    Address address;
    StringInputStream* target;
};

} // namespace vorn::os::impl
