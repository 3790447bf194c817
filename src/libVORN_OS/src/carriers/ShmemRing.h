#pragma once

#include "src/platform/Futex.h"
#include "src/platform/MappingGuard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace vorn::os::impl {

/// The start of a ring's file. The peer can write anything here, so each side keeps its own size and position, and
/// checks what it does take from here.
struct ShmemHeader {
    /// The writer has moved on to the next generation. What is left here is still to be read first.
    std::atomic<std::uint8_t> resized;
    std::atomic<std::uint8_t> closed;
    std::atomic<std::uint32_t> size;
    /// The size of the next generation.
    std::atomic<std::uint32_t> newSize;
    std::atomic<std::uint32_t> tail;
    std::atomic<std::uint32_t> head;
    /// The bytes that are written and not yet read. Changing this is what hands them to the other side.
    std::atomic<std::uint32_t> available;
    /// 1 while the reader wants to be woken.
    Futex::Word waiters;
};
static_assert(sizeof(ShmemHeader) == 28);

/// One side's hold on a ring of bytes in a mapped file, which is named after the writer's TCP port and its generation.
/// The two sides share no lock, so neither can leave one locked by dying.
///
/// For one thread at a time, except for `interrupt`.
class ShmemRing {
public:
    static constexpr std::uint32_t kFirstSize = 4096;

    ShmemRing() = default;
    ShmemRing(const ShmemRing&) = delete;
    ShmemRing& operator=(const ShmemRing&) = delete;
    ~ShmemRing() { close(); }

    /// Names the ring. From now on `close` removes its files, whichever side made them.
    void setPort(int writersPort) { port = writersPort; }
    bool isOpen() const { return mapped && !interrupted && !isDamaged(); }
    /// Whether the peer cut the file short under the ring.
    bool isDamaged() const { return guard.isDamaged(); }
    /// Tells the peer, and fails this side's calls from now on.
    void interrupt();
    void close();

protected:
    enum class Role { writer, reader };

    /// Moves to the file of the next generation, or of the first. The writer creates it. The reader removes its name,
    /// which nobody needs after that.
    bool advance(Role role, std::uint32_t size);
    ShmemHeader& header() const { return *reinterpret_cast<ShmemHeader*>(mapping.data()); }
    std::span<char> ring() const { return mapping.subspan(sizeof(ShmemHeader)); }
    /// The ring from this side's position, as far as `most`, the ring's end and the length of one step allow.
    std::span<char> nextStretch(std::size_t most) const;
    /// Moves this side's position on, and gives the new one.
    std::uint32_t step(std::size_t count);
    void wakeReader() const;

private:
    std::string pathOf(int number) const;
    void replaceMapping(std::span<char> next, MappingGuard nextGuard);

    int port = -1;
    /// How many files have been mapped, which is the generation of the next.
    int generations = 0;
    std::uint32_t position = 0;
    std::span<char> mapping;
    /// The peer can shrink the file at any moment, which no check before an access could foresee.
    MappingGuard guard;
    std::atomic<bool> mapped = false;
    std::atomic<bool> interrupted = false;
    /// Keeps the mapping in its place while it is interrupted.
    std::mutex mappingMutex;
};

} // namespace vorn::os::impl
