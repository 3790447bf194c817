#include "Downloader.h"

#include <vorn/dev/CanIdentifier.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <bitset>
#include <cstdio>

namespace vorn::wendle {
namespace {

using namespace std::chrono_literals;
using dev::CAN_CLASS_BOOTLOADER;
using os::impl::concat;

constexpr auto kDiscoveryDelay = 300ms;
/// How often a discovery collects frames on a bus that is busy with other things.
constexpr int kMaxDiscoveryPasses = 100;
/// A bound on the answers that one discovery takes, far above the sixteen addresses.
constexpr std::size_t kMostBoards = CanDriver::kMaxFrames;
constexpr auto kPauseBetweenBoards = 10ms;
/// The time a board needs to store a changed setting.
constexpr auto kChangeDelay = 500ms;

std::string errorAbout(std::string_view command, std::string_view text) {
    return concat("ERR: ", command, command.empty() ? "" : ": ", text);
}

/// The board that a frame says is there, when it is a bootloader's answer to the discovery. Only bootloaders answer on
/// their class: a board that streams on another may send a frame of the same shape, and would be listed as a board.
std::optional<BoardInfo> boardOf(const dev::CanMessage& frame) {
    const unsigned int length = frame.getLen();
    const std::uint8_t* data = frame.getData();
    if (dev::canClassOf(frame.getId()) != CAN_CLASS_BOOTLOADER || (length != 4 && length != 5) ||
        data[0] != BROADCAST_CMD) {
        return std::nullopt;
    }
    BoardInfo board;
    board.address = dev::canSourceOf(frame.getId());
    board.type = data[1];
    board.release = data[2];
    board.version = data[3];
    board.build = length == 5 ? data[4] : 0;
    return board;
}

} // namespace

Downloader::Reply Downloader::Reply::of(const dev::CanMessage& frame) {
    const std::span data(frame.getData(), std::min(frame.getLen(), dev::CanMessage::kMaxLength));
    return {frame.getId(), {data.begin(), data.end()}};
}

bool Downloader::Reply::isFrom(int messageClass, int address) const {
    return dev::canClassOf(id) == messageClass && dev::canSourceOf(id) == address;
}

int Downloader::fail(std::string message) {
    errorText = std::move(message);
    std::puts(errorText.c_str());
    return -1;
}

int Downloader::explain(std::string_view message) {
    const std::string earlier = errorText;
    fail(std::string(message));
    errorText = concat(earlier, '\n', message);
    return -1;
}

bool Downloader::isReady(std::string_view command) {
    if (!link) {
        fail(errorAbout(command, "Driver not ready"));
    }
    return isConnected();
}

bool Downloader::transmit(int messageClass, int address, const Bytes& data) {
    dev::CanMessage& frame = link->transmitBuffer[0];
    frame.setId(dev::canIdentifier(messageClass, dev::kCanComputerAddress, address));
    frame.setLen(data.size());
    std::ranges::copy(data, frame.getData());
    return link->driver->send(link->transmitBuffer, 1) == 1;
}

int Downloader::send(int messageClass, int address, const Bytes& data, std::string_view command) {
    if (!isReady(command)) {
        return -1;
    }
    return transmit(messageClass, address, data) ? 0 : fail(errorAbout(command, "Unable to send message"));
}

Downloader::Replies Downloader::collect(int count, Duration timeout, const CanDriver::FrameTest& wanted) {
    Replies replies(link->driver->receive(link->receiveBuffer, count, timeout, wanted));
    for (int i = 0; i < std::ssize(replies); ++i) {
        replies[i] = Reply::of(link->receiveBuffer[i]);
    }
    return replies;
}

Downloader::Replies Downloader::awaitAck(const ReplyTest& isAck, Duration timeout) {
    return collect(1, timeout, [&isAck](const dev::CanMessage& frame) { return isAck(Reply::of(frame)); });
}

int Downloader::initDriver(os::Searchable& options) {
    stopDriver();
    auto driver = std::make_unique<CanDriver>(time);
    if (driver->open(options) != 0) {
        return -1;
    }
    link = std::make_unique<Link>(std::move(driver));
    return 0;
}

int Downloader::stopDriver() {
    link.reset();
    return 0;
}

int Downloader::discoverBoards() {
    if (!isReady()) {
        return -1;
    }
    // An answer queued before the request, such as to another computer's discovery, may be of a board gone since, and
    // beside its answer to this one would count it twice.
    collect(0);
    if (send(CAN_CLASS_BOOTLOADER, dev::kCanBroadcastAddress, {BROADCAST_CMD}) != 0) {
        return -1;
    }
    time.sleepFor(kDiscoveryDelay);
    if (collectBoards() != 0) {
        return -1;
    }
    for (BoardInfo& board : boardList) {
        getAdditionalInfo(board.address, board.additionalInfo);
        time.sleepFor(kPauseBetweenBoards);
    }
    for (BoardInfo& board : boardList) {
        getSerialOfFortel(board.address, board.serial);
        time.sleepFor(kPauseBetweenBoards);
    }
    std::printf("CONNECTED: %zu Boards found\n", boardList.size());
    return 0;
}

int Downloader::collectBoards() {
    for (int pass = 0; pass < kMaxDiscoveryPasses; ++pass) {
        int heard = 0;
        std::vector<BoardInfo> found;
        const auto take = [&](const dev::CanMessage& frame) {
            ++heard;
            if (const std::optional<BoardInfo> board = boardOf(frame); board && found.size() < kMostBoards) {
                found.push_back(*board);
            }
        };
        // A pass of other traffic ends after a bufferful. Once one board has answered, the others are given the rest
        // of the second: on a busy bus a bufferful goes by in milliseconds, and they answer one after the other.
        const auto isDone = [&] {
            return found.empty() ? heard >= CanDriver::kMaxFrames : found.size() >= kMostBoards;
        };
        if (!link->driver->listen(kReplyTimeout, take, isDone) || heard == 0) {
            return fail("ERR: No answers");
        }
        if (!found.empty()) {
            boardList = std::move(found);
            return 0;
        }
    }
    return fail("ERR: No Boards found");
}

int Downloader::getAdditionalInfo(int address, std::string& text) {
    text.assign(kAdditionalInfoLength, '?');
    if (!isReady()) {
        return -1;
    }
    // What was queued before the request cannot be its answer.
    collect(0);
    if (send(CAN_CLASS_BOOTLOADER, address, {GET_ADDITIONAL_INFO_CMD}) != 0) {
        return -1;
    }
    std::string characters(kAdditionalInfoLength, '\0');
    std::bitset<kAdditionalInfoParts> arrived;
    const auto take = [&](const dev::CanMessage& frame) {
        const Reply reply = Reply::of(frame);
        const Bytes& data = reply.data;
        if (reply.answers(GET_ADDITIONAL_INFO_CMD) && reply.isFrom(CAN_CLASS_BOOTLOADER, address) &&
            data.size() == 2 + kAdditionalInfoPartLength && data[1] < kAdditionalInfoParts) {
            std::copy(data.begin() + 2, data.end(), &characters[data[1] * kAdditionalInfoPartLength]);
            arrived.set(data[1]);
        }
    };
    // A board sends all its parts at once: the wait ends with the last, and lasts its whole second only for a board
    // that leaves some out.
    link->driver->listen(kReplyTimeout, take, [&arrived] { return arrived.all(); });
    text = os::impl::beforeNul(characters);
    return 0;
}

int Downloader::getSerialOfFortel(int address, std::string& serial) {
    serial.clear();
    if (!isReady()) {
        return -1;
    }
    for (const BoardInfo& board : boardList) {
        if (board.address == address && board.type == BOARD_FORTEL) {
            getSerial(address, serial);
        }
    }
    return 0;
}

int Downloader::changeAddress(int address, int newAddress, int type) {
    if (!isReady()) {
        return -1;
    }
    if (!isKnownType(type)) {
        return fail("ERR: Unknown board type for change of CAN address");
    }
    const int messageClass = isDsPic(type) ? dev::CAN_CLASS_SENSOR : dev::CAN_CLASS_MOTOR;
    if (send(messageClass, address, {SET_BOARD_ADDRESS_CMD, byteOf(newAddress)}) != 0) {
        return -1;
    }
    time.sleepFor(kChangeDelay);
    discoverBoards();
    return 0;
}

int Downloader::changeAdditionalInfo(int address, std::string_view text) {
    constexpr int kParts = kAdditionalInfoParts;
    if (!isReady()) {
        return -1;
    }
    std::string characters(text);
    characters.resize(kAdditionalInfoLength);
    int sent = 0;
    for (int part = 0; part < kParts; ++part) {
        Bytes data{SET_ADDITIONAL_INFO_CMD, byteOf(part)};
        std::copy_n(&characters[part * kAdditionalInfoPartLength], kAdditionalInfoPartLength, std::back_inserter(data));
        sent += transmit(CAN_CLASS_BOOTLOADER, address, data) ? 1 : 0;
    }
    // Even a part of the text changes what the list must show.
    if (sent > 0) {
        time.sleepFor(kChangeDelay);
        discoverBoards();
    }
    return sent == kParts ? 0 : fail("ERR: Unable to send message");
}

} // namespace vorn::wendle
