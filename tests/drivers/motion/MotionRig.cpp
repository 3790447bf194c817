#include "MotionRig.h"

#include "support/Waiting.h"

namespace vorn::test {
namespace {

using namespace dev;

InstantBus* theBus = nullptr;

class InstantCan : public ImplementCanBufferFactory<EsdCanMessage, can::CMSG>,
                   public ICanBus,
                   public ICanBusErrors,
                   public DeviceDriver {
public:
    bool open(os::Searchable& config) override {
        wire.options.fromSearchable(config);
        return true;
    }

    bool canSetBaudRate(unsigned int /*rate*/) override { return true; }
    bool canGetBaudRate(unsigned int* /*rate*/) override { return false; }
    bool canIdAdd(unsigned int id) override { return wire.filter.insert(id).second; }
    bool canIdDelete(unsigned int /*id*/) override { return false; }

    bool canRead(CanBuffer& messages, unsigned int size, unsigned int* read, bool /*wait*/) override {
        const auto held = wire.bus.lock();
        for (*read = 0; *read < size && !wire.inbox.empty(); wire.inbox.pop_front()) {
            const sim::Frame& frame = wire.inbox.front();
            CanMessage& message = *messages.data[(*read)++];
            message.setId(frame.id);
            message.setLen(frame.data.size());
            std::ranges::copy(frame.data, message.getData());
        }
        return !wire.failing;
    }

    bool canWrite(const CanBuffer& messages, unsigned int size, unsigned int* sent, bool /*wait*/) override {
        const auto held = wire.bus.lock();
        ++wire.writes;
        for (*sent = 0; *sent < size && !wire.failing; ++*sent) {
            const CanMessage& message = *messages.data[*sent];
            // Time stands still on this bus, so the boards answer and never broadcast.
            wire.inject(wire.bus.deliver({message.getId(), {message.getData(), message.getData() + message.getLen()}},
                                         sim::Bus::TimePoint()));
        }
        return !wire.failing;
    }

    bool canGetErrors(CanErrors& errors) override {
        errors = {.errors = 5, .busOff = true, .overruns = 4, .receiveOverruns = 3, .sendOverruns = 2};
        return true;
    }

private:
    InstantBus& wire = *theBus;
};

Bytes littleEndian(std::initializer_list<int> values, int size) {
    Bytes bytes;
    for (const int value : values) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    return bytes;
}

} // namespace

os::Property robotWith(const Edits& edits, std::string text) {
    for (const auto& [piece, replacement] : edits) {
        text.replace(text.find(piece), piece.size(), replacement);
    }
    os::Property config;
    config.fromString(text);
    return config;
}

Bytes words(std::initializer_list<int> values) { return littleEndian(values, 2); }
Bytes longs(std::initializer_list<int> values) { return littleEndian(values, 4); }

Bytes operator+(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

sim::Frame command(int axis, int code, const Bytes& data) {
    return {axis < 2 ? 0x003U : 0x001U, Bytes{static_cast<std::uint8_t>(code + axis % 2 * 0x80)} + data};
}

InstantBus::InstantBus() {
    theBus = this;
    addCanBusDrivers();
    Drivers::get().add(new DriverCreatorOf<InstantCan>("wire", "", "InstantCan"));
}

InstantBus::~InstantBus() { Drivers::get().remove("wire"); }

void InstantBus::inject(const sim::Frames& frames) {
    const auto held = bus.lock();
    inbox.insert(inbox.end(), frames.begin(), frames.end());
}

void InstantBus::feed(const sim::Frames& frames) {
    inject(frames);
    ASSERT_TRUE(eventually([this] {
        const auto held = bus.lock();
        return inbox.empty();
    }));
}

void MotionRig::open(const Edits& edits, const std::string& text) {
    os::Property config = robotWith(edits, text);
    ASSERT_TRUE(driver.open(config));
    wire.bus.takeHeard();
}

} // namespace vorn::test
