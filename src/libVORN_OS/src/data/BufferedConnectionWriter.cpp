/*
 * Builds a message as a sequence of blocks, which are views into pooled storage or into memory of
 * the caller. Small pieces are packed into a pool whose block grows in place, while large ones get
 * storage of their own. Header blocks are inserted ahead of the body even when they are added
 * later. Clearing empties the message but keeps some storage for the next one.
 */
#include <vorn/os/impl/BufferedConnectionWriter.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/StringOutputStream.h>

#include <algorithm>
#include <cstring>

namespace vorn::os::impl {
namespace {

/// How many pieces of storage, none larger than a pool, are kept for the next message.
constexpr std::size_t kStorageKept = 8;

} // namespace

void BufferedConnectionWriter::appendBlock(const void* data, std::size_t length) {
    // A length of zero must not get to reserve, which would then extend a pool block that may not
    // exist.
    if (length > 0) {
        std::memcpy(reserve(length), data, length);
    }
}

void BufferedConnectionWriter::appendInt(int value) { appendBlock(&value, sizeof(NetType::NetInt32)); }

void BufferedConnectionWriter::appendDouble(double value) { appendBlock(&value, sizeof value); }

void BufferedConnectionWriter::appendString(std::string_view text, int terminator) {
    switch (terminator) {
    case '\n': appendLine(text); break;
    case '\0': appendStringCopy(text); break;
    default: appendBlockCopy(text);
    }
}

void BufferedConnectionWriter::appendStringCopy(std::string_view text) {
    *std::ranges::copy(text, reserve(text.size() + 1)).out = '\0';
}

void BufferedConnectionWriter::appendLine(std::string_view text) {
    constexpr std::string_view kLineEnd = "\r\n";
    char* const end = std::ranges::copy(text, reserve(text.size() + kLineEnd.size())).out;
    std::ranges::copy(kLineEnd, end);
}

// Unless external data is copied, the block just points to it, so the caller must keep the memory
// unchanged until the message has been written or cleared.
void BufferedConnectionWriter::appendExternalBlock(const void* data, std::size_t length) {
    if (copiesExternal) {
        appendBlock(data, length);
        return;
    }
    // The pool's block grows in place, so bytes appended later would land before this block if the
    // pool went on.
    endPool();
    nextPoolLength = kFirstPoolLength;
    addBlock({static_cast<const char*>(data), length});
}

void BufferedConnectionWriter::appendExternalString(const std::string& text) {
    // The added one is the closing NUL. A short text is copied into a pool, which spares a block;
    // a longer one must outlive the message.
    if (text.size() + 1 < nextPoolLength) {
        appendStringCopy(text);
    } else {
        appendExternalBlock(text.c_str(), text.size() + 1);
    }
}

void BufferedConnectionWriter::addToHeader() {
    // Header bytes must not join a block of the body. Header blocks also shift the body's indices,
    // which would make the index of a body pool wrong.
    endPool();
    nextPoolLength = kFirstPoolLength;
    toHeader = true;
}

void BufferedConnectionWriter::clear() {
    message.clear();
    headerCount = 0;
    toHeader = false;
    // Oversized pieces go first, so that one huge message does not hold its memory for good.
    std::erase_if(storage, [](const ManagedBytes& piece) { return piece.length() > kLargestPoolLength; });
    storage.resize(std::min(storage.size(), kStorageKept));
    storageInUse = 0;
    endPool();
    nextPoolLength = kFirstPoolLength;
}

void BufferedConnectionWriter::reset(bool newTextMode) {
    clear();
    textMode = newTextMode;
    replyHandler = nullptr;
    reference = nullptr;
}

std::string BufferedConnectionWriter::toString() const {
    StringOutputStream stream;
    write(stream);
    return stream.toString();
}

bool BufferedConnectionWriter::convertTextMode() {
    if (!textMode) {
        return true;
    }
    Bottle bottle;
    // The blocks so far form a binary image, which is read into a bottle and written again as
    // text. Clearing has to wait until the image is read, and when that fails the message stays as
    // it was.
    if (!bottle.fromBinary(toString())) {
        return false;
    }
    clear();
    return bottle.write(*this);
}

/// Extends the message by `length` bytes, and gives the place where they are to be put.
char* BufferedConnectionWriter::reserve(std::size_t length) {
    if (length > poolRoom.size()) {
        // A large request gets a piece of exactly its size. A smaller one starts a new pool, and
        // what was left of the old one stays unused.
        if (length >= nextPoolLength) {
            endPool();
            char* const place = allocate(length);
            addBlock({place, length});
            return place;
        }
        poolRoom = {allocate(nextPoolLength), nextPoolLength};
        poolBlock = addBlock({poolRoom.data(), 0});
        nextPoolLength = std::min(2 * nextPoolLength, kLargestPoolLength);
    }
    char* const place = poolRoom.data();
    poolRoom = poolRoom.subspan(length);
    std::string_view& pool = message[poolBlock];
    pool = {pool.data(), pool.size() + length};
    return place;
}

char* BufferedConnectionWriter::allocate(std::size_t length) {
    // Pieces below the in-use count belong to the current message. The next one is reused when it
    // is long enough and replaced otherwise.
    if (storageInUse == storage.size()) {
        storage.emplace_back(length);
    } else if (storage[storageInUse].length() < length) {
        storage[storageInUse] = ManagedBytes(length);
    }
    return storage[storageInUse++].get();
}

/// Gives the block's index.
std::size_t BufferedConnectionWriter::addBlock(std::string_view block) {
    // With two header blocks and three of the body, a new header block gets index 2 and the body
    // moves to 3 to 5.
    const std::size_t index = toHeader ? headerCount++ : message.size();
    message.insert(message.begin() + static_cast<std::ptrdiff_t>(index), block);
    return index;
}

} // namespace vorn::os::impl
