#include "Downloader.h"

#include <vorn/dev/CanIdentifier.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <set>
#include <utility>

namespace vorn::wendle {
namespace {

using namespace std::chrono_literals;
using dev::CAN_CLASS_BOOTLOADER;
using os::impl::concat;

// The first start frame resets a board into its bootloader, which acknowledges the second.
constexpr auto kStartRepeatDelay = 250ms;
constexpr auto kDsPicStartRepeatDelay = 1500ms;
constexpr auto kStartAckDelay = 500ms;
constexpr auto kStopAckDelay = 5ms;

constexpr auto kSrecEndDelay = 10ms;

constexpr auto kHexAddressDelay = 10ms;
constexpr auto kHexDataDelay = 5ms;
constexpr auto kHexEndDelay = 5ms;
constexpr auto kDrivoDataDelay = 15ms;
constexpr auto kDrivoAckTimeout = 200s;

} // namespace

bool Downloader::isAckOf(BootloaderCommand command, const Reply& reply) {
    return reply.data == Bytes{command, 1} && dev::canClassOf(reply.id) == CAN_CLASS_BOOTLOADER;
}

int Downloader::startBoard(int address, bool eeprom, int type) {
    if (!isReady("START_CMD")) {
        return -1;
    }
    if (!isKnownType(type) && type != BOARD_UNSPECIFIED) {
        return fail(concat("ERR: START_CMD: Unknown type ", type, " of board ", address));
    }
    const bool takesOption = isDsPic(type) || type == BOARD_UNSPECIFIED;
    const Bytes start = takesOption ? Bytes{START_CMD, eeprom} : Bytes{START_CMD};
    // An acknowledgement that was waiting before the request, such as one of an earlier run, answers nothing.
    collect(0);
    transmit(CAN_CLASS_BOOTLOADER, address, start);
    time.sleepFor(takesOption ? kDsPicStartRepeatDelay : kStartRepeatDelay);
    if (send(CAN_CLASS_BOOTLOADER, address, start, "START_CMD") != 0) {
        return -1;
    }
    time.sleepFor(kStartAckDelay);
    const auto isAck = [address](const Reply& reply) {
        return reply.answers(START_CMD) && reply.isFrom(CAN_CLASS_BOOTLOADER, address);
    };
    return !awaitAck(isAck).empty() ? 0 : fail(concat("ERR: START_CMD: No ACK received from board ", address));
}

bool Downloader::sendStop(int address) {
    if (!isReady("STOP_CMD")) {
        return false;
    }
    collect(0);
    if (send(CAN_CLASS_BOOTLOADER, address, {STOP_CMD}, "STOP_CMD") != 0) {
        return false;
    }
    time.sleepFor(kStopAckDelay);
    return true;
}

int Downloader::stopBoard(int address) {
    if (!sendStop(address)) {
        return -1;
    }
    const auto isAck = [address](const Reply& reply) {
        const int expected = address == dev::kCanBroadcastAddress ? dev::canSourceOf(reply.id) : address;
        return reply.answers(STOP_CMD) && reply.isFrom(CAN_CLASS_BOOTLOADER, expected);
    };
    return !awaitAck(isAck).empty() ? 0 : fail(concat("ERR: STOP_CMD: No ACK received from board ", address));
}

std::vector<int> Downloader::stopSelected() {
    std::vector<int> unstopped;
    for (const BoardInfo& board : boardList) {
        if (board.selected) {
            unstopped.push_back(board.address);
        }
    }
    if (!sendStop(dev::kCanBroadcastAddress)) {
        return unstopped;
    }
    const Replies answers = awaitEachSelected([](const Reply& reply) {
        return reply.answers(STOP_CMD) && dev::canClassOf(reply.id) == CAN_CLASS_BOOTLOADER;
    });
    std::erase_if(unstopped, [&answers](int address) {
        return std::ranges::any_of(
            answers, [address](const Reply& reply) { return reply.isFrom(CAN_CLASS_BOOTLOADER, address); });
    });
    std::string missing;
    for (const int address : unstopped) {
        missing += concat(missing.empty() ? "" : "\n", "ERR: STOP_CMD: No ACK received from board ", address);
    }
    if (!missing.empty()) {
        fail(missing);
        explain(unstopped.size() == 1 ? "ERR: The board may still be in its bootloader"
                                      : "ERR: The boards may still be in their bootloaders");
    }
    return unstopped;
}

int Downloader::openFile(const std::string& path) {
    closeFile();
    nextLine = 0;
    lineCount = 0;
    file = openForReading(path);
    return file.is_open() ? 0 : fail("ERR: Error opening file!");
}

int Downloader::checkFile(int type) {
    std::ifstream input = std::exchange(file, {});
    if (!input.is_open()) {
        return fail("ERR: File not open!");
    }
    const std::optional<FirmwareFormat> format = firmwareFormatOf(type);
    if (!format) {
        return fail(concat("ERR: Unknown board type ", type));
    }
    Firmware firmware = parseFirmware(input, *format);
    if (firmware.fault) {
        fail(firmware.fault->message);
        return explain(concat("ERR: Firmware file refused at line ", firmware.fault->line));
    }
    lines = std::move(firmware.lines);
    lineCount = static_cast<int>(lines.size());
    return 0;
}

void Downloader::closeFile() {
    file = {};
    lines.clear();
}

int Downloader::downloadLine(int address, int type) {
    if (lines.empty()) {
        return fail("ERR: File not open!");
    }
    if (nextLine == lineCount) {
        closeFile();
        return 0;
    }
    const FirmwareLine& line = lines[nextLine];
    const std::optional<FirmwareFormat> format = firmwareFormatOf(type);
    int result = 0;
    if (!format) {
        result = fail(concat("ERR: Unknown board type ", type));
    } else if (line.kind != FirmwareLine::NOTHING) {
        result = format == FirmwareFormat::SRecord ? sendSrecLine(line, address) : sendHexLine(line, address, type);
    }
    if (result != 0) {
        closeFile();
        return explain(concat("ERR: Download stopped at line ", nextLine + 1));
    }
    ++nextLine;
    return 1;
}

int Downloader::sendSrecLine(const FirmwareLine& line, int address) {
    const std::uint32_t at = line.address;
    if (line.kind == FirmwareLine::END) {
        const Bytes end{END_CMD, byteOf(at, 0), byteOf(at, 1), byteOf(at, 2), byteOf(at, 3)};
        if (sendAnswered(address, end) != 0) {
            return -1;
        }
        time.sleepFor(kSrecEndDelay);
        return checkAcks(END_CMD, awaitAcks(END_CMD));
    }
    const Bytes header{ADDRESS_CMD, byteOf(line.data.size()), byteOf(at, 0), byteOf(at, 1),
                       at >> 16 == kSrecFlaggedPage};
    if (sendBlock(header, line.data, address, {}, {}) != 0) {
        return -1;
    }
    // The replies only pace the download: these bootloaders are judged by their answer to the end record. Each board
    // answers when it has written the block, and only then hears the next; other boards' traffic must not hurry it.
    awaitEachSelected([](const Reply& reply) { return dev::canClassOf(reply.id) == CAN_CLASS_BOOTLOADER; });
    return 0;
}

int Downloader::sendHexLine(const FirmwareLine& line, int address, int type) {
    if (line.kind == FirmwareLine::END) {
        if (sendAnswered(address, {END_CMD, 0, 0, 0, 0}) != 0) {
            return -1;
        }
        time.sleepFor(kHexEndDelay);
        return checkAcks(END_CMD, awaitAcks(END_CMD));
    }
    const std::uint32_t at = line.address;
    const Bytes header{ADDRESS_CMD,  byteOf(line.data.size()), byteOf(at, 0), byteOf(at, 1), 0, byteOf(at, 2),
                       byteOf(at, 3)};
    const bool isDrivo = type == BOARD_DRIVO;
    if (sendBlock(header, line.data, address, kHexAddressDelay, isDrivo ? kDrivoDataDelay : kHexDataDelay) != 0) {
        return -1;
    }
    return checkAcks(DATA_CMD, awaitAcks(DATA_CMD, isDrivo ? kDrivoAckTimeout : kReplyTimeout));
}

int Downloader::sendBlock(const Bytes& header, std::span<const std::uint8_t> data, int address, Duration headerPause,
                          Duration dataPause) {
    std::vector<Bytes> frames{header};
    for (; !data.empty(); data = data.subspan(frames.back().size() - 1)) {
        Bytes& frame = frames.emplace_back(Bytes{DATA_CMD});
        std::ranges::copy(data.first(std::min(data.size(), kBytesPerDataFrame)), std::back_inserter(frame));
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool isLast = i + 1 == frames.size();
        if ((isLast ? sendAnswered(address, frames[i]) : send(CAN_CLASS_BOOTLOADER, address, frames[i])) != 0) {
            return -1;
        }
        if (const Duration pause = i == 0 ? headerPause : dataPause; pause > Duration::zero()) {
            time.sleepFor(pause);
        }
    }
    return 0;
}

int Downloader::sendAnswered(int address, const Bytes& data) {
    // Only what arrives after it can answer it: what came before, such as a reply that reached the bus twice, or one
    // to an earlier request that came late, is left behind.
    collect(0);
    return send(CAN_CLASS_BOOTLOADER, address, data);
}

Downloader::Replies Downloader::awaitEachSelected(const ReplyTest& counts, Duration timeout) {
    std::set<int> waiting;
    for (const BoardInfo& board : boardList) {
        if (board.selected) {
            waiting.insert(board.address);
        }
    }
    const auto count = static_cast<int>(waiting.size());
    return collect(count, timeout, [&](const dev::CanMessage& frame) {
        // A board that repeats itself must not stand in for one that has not answered.
        const Reply reply = Reply::of(frame);
        return counts(reply) && waiting.erase(dev::canSourceOf(reply.id)) == 1;
    });
}

Downloader::Replies Downloader::awaitAcks(BootloaderCommand command, Duration timeout) {
    return awaitEachSelected([command](const Reply& reply) { return isAckOf(command, reply); }, timeout);
}

int Downloader::checkAcks(BootloaderCommand command, const Replies& replies) {
    std::string missing;
    for (BoardInfo& board : boardList) {
        if (!board.selected) {
            continue;
        }
        const auto isItsAck = [&](const Reply& reply) {
            return isAckOf(command, reply) && dev::canSourceOf(reply.id) == board.address;
        };
        if (std::ranges::any_of(replies, isItsAck)) {
            board.status = STATUS_DOWNLOADING;
        } else if (board.status >= STATUS_WAITING && board.status <= STATUS_DOWNLOADING) {
            board.status = STATUS_WAITING_ACK;
            missing += concat(missing.empty() ? "" : "\n", "ERR: No ACK received from board ", board.address);
        }
    }
    return missing.empty() ? 0 : fail(missing);
}

} // namespace vorn::wendle
