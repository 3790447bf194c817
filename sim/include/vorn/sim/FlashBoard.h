#pragma once

#include <vorn/sim/Board.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vorn::sim {

/// A board with a bootloader, of any type. It is strict: it acknowledges only what has exactly the form that its type
/// expects, and keeps what it is sent so that it can be compared with the file.
class FlashBoard : public Board {
public:
    enum class State {
        RUNNING,
        /// The first start frame has reset it.
        IN_BOOTLOADER,
        /// The second has erased it.
        LOADING,
        /// The end record has come, and it waits to be stopped.
        LOADED,
    };

    FlashBoard(int address, int type) : address(address), type(type) {}

    void receive(const Frame& frame, Frames& replies) override;
    std::chrono::microseconds period() const override;
    void broadcast(Frames& frames) override;

    /// The flash from its lowest address that was written to its highest, with 0xFF in the gaps.
    std::string image() const;

    int address;
    int type;
    std::uint8_t release = 1;
    std::uint8_t version = 0x2A;
    /// An old bootloader reports none.
    std::optional<std::uint8_t> build = 7;
    std::string additionalInfo;

    State state = State::RUNNING;
    bool eepromOption = false;
    std::map<std::uint32_t, std::uint8_t> flash;
    std::uint32_t startAddress = 0;

    /// How long writing a block takes. Meanwhile the board hears nothing, and it acknowledges the block once it is
    /// written. Zero for a board that acknowledges at once.
    std::chrono::microseconds writeTime{};
    /// Where the board reads the time while it writes; a test in virtual time puts its own clock here.
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;

protected:
    Frame reply(int messageClass, std::vector<std::uint8_t> data) const;

private:
    using Bytes = std::vector<std::uint8_t>;

    void serveBootloader(const Bytes& request, Frames& replies);
    void serveDownload(const Bytes& request, Frames& replies);
    void start(const Bytes& request, Frames& replies);
    void beginBlock(const Bytes& request);
    /// Gives the acknowledgement of the block being written, when it is done.
    void finishWriting(Frames& replies);

    bool isDsPic() const { return type >= 5; }
    bool takesHex() const { return type == 1 || isDsPic(); }

    std::uint32_t blockAddress = 0;
    /// How many bytes of the block are still to come; nothing between blocks.
    std::optional<std::size_t> blockLeft;
    /// When the block being written will be done; nothing while the board is not writing.
    std::optional<std::chrono::steady_clock::time_point> writtenAt;
};

} // namespace vorn::sim
