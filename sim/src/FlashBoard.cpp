#include <vorn/sim/FlashBoard.h>

#include <algorithm>

namespace vorn::sim {
namespace {

constexpr int kBootloaderClass = 7;
constexpr int kEveryBoard = 15;

enum Command : std::uint8_t {
    START = 0x00,
    ADDRESS = 0x01,
    END = 0x02,
    DATA = 0x03,
    STOP = 0x04,
    GET_INFO = 0x0C,
    SET_INFO = 0x0D,
    SET_ADDRESS = 0x32,
    WHO_IS_THERE = 0xFF,
};

constexpr std::uint8_t kInfoParts = 8;

} // namespace

Frame FlashBoard::reply(int messageClass, Bytes data) const {
    return {static_cast<std::uint32_t>(messageClass * 256 + address * 16), std::move(data)};
}

std::chrono::microseconds FlashBoard::period() const {
    // Its one broadcast is the acknowledgement, when the block is written.
    if (!writtenAt) {
        return {};
    }
    return std::max(std::chrono::ceil<std::chrono::microseconds>(*writtenAt - clock()), std::chrono::microseconds(1));
}

void FlashBoard::broadcast(Frames& frames) { finishWriting(frames); }

void FlashBoard::finishWriting(Frames& replies) {
    if (writtenAt && clock() >= *writtenAt) {
        writtenAt.reset();
        replies.push_back(reply(kBootloaderClass, {DATA, 1}));
    }
}

void FlashBoard::receive(const Frame& frame, Frames& replies) {
    const auto isFor = [&frame](int messageClass, int board) { return frame.id == messageClass * 256U + board; };
    finishWriting(replies);
    if (frame.data.empty() || writtenAt) {
        return;
    }
    if (isFor(kBootloaderClass, address) || isFor(kBootloaderClass, kEveryBoard)) {
        serveBootloader(frame.data, replies);
    } else if (isFor(isDsPic() ? 2 : 0, address) && frame.startsWith(SET_ADDRESS) && frame.data.size() == 2) {
        address = frame.data[1] & 0xF;
    }
}

void FlashBoard::serveBootloader(const Bytes& request, Frames& replies) {
    std::string info = additionalInfo;
    info.resize(4 * kInfoParts);
    if (request == Bytes{WHO_IS_THERE}) {
        replies.push_back(reply(kBootloaderClass, {WHO_IS_THERE, static_cast<std::uint8_t>(type), release, version}));
        if (build) {
            replies.back().data.push_back(*build);
        }
    } else if (request == Bytes{GET_INFO}) {
        for (std::uint8_t part = 0; part < kInfoParts; ++part) {
            Bytes& data = replies.emplace_back(reply(kBootloaderClass, {GET_INFO, part})).data;
            data.insert(data.end(), info.begin() + 4 * part, info.begin() + 4 * (part + 1));
        }
    } else if (request[0] == SET_INFO && request.size() == 6 && request[1] < kInfoParts) {
        std::copy(request.begin() + 2, request.end(), info.begin() + 4 * request[1]);
        additionalInfo = info.substr(0, info.find_last_not_of('\0') + 1);
    } else if (request[0] == START) {
        start(request, replies);
    } else if (request == Bytes{STOP} && state != State::RUNNING) {
        state = State::RUNNING;
        replies.push_back(reply(kBootloaderClass, {STOP, 1}));
    } else if (state == State::LOADING) {
        serveDownload(request, replies);
    }
}

void FlashBoard::start(const Bytes& request, Frames& replies) {
    if (request.size() != (isDsPic() ? 2 : 1)) {
        return;
    }
    if (state == State::RUNNING) {
        state = State::IN_BOOTLOADER;
        return;
    }
    state = State::LOADING;
    eepromOption = isDsPic() && request[1] != 0;
    flash.clear();
    blockLeft.reset();
    replies.push_back(reply(kBootloaderClass, {START, 1}));
}

void FlashBoard::serveDownload(const Bytes& request, Frames& replies) {
    if (request[0] == ADDRESS) {
        beginBlock(request);
    } else if (request[0] == DATA && blockLeft && request.size() - 1 == std::min<std::size_t>(*blockLeft, 6)) {
        for (std::size_t i = 1; i < request.size(); ++i) {
            flash[blockAddress++] = request[i];
            --*blockLeft;
        }
    } else if (request[0] == END && request.size() == 5) {
        startAddress = request[1] + 0x100U * request[2] + 0x10000U * request[3] + 0x1000000U * request[4];
        state = State::LOADED;
        replies.push_back(reply(kBootloaderClass, {END, 1}));
    }
    if (blockLeft == 0U) {
        blockLeft.reset();
        if (writeTime.count() > 0) {
            writtenAt = clock() + writeTime;
        } else {
            replies.push_back(reply(kBootloaderClass, {DATA, 1}));
        }
    }
}

void FlashBoard::beginBlock(const Bytes& request) {
    if (request.size() != (takesHex() ? 7 : 5)) {
        return;
    }
    const std::uint32_t page = takesHex() ? request[5] + 0x100U * request[6] : 0x20U * request[4];
    blockAddress = 0x10000U * page + 0x100U * request[3] + request[2];
    blockLeft = request[1];
}

std::string FlashBoard::image() const {
    std::string bytes;
    for (const auto& [at, byte] : flash) {
        bytes.resize(at - flash.begin()->first, '\xFF');
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

} // namespace vorn::sim
