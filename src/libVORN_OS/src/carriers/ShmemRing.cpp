#include "ShmemRing.h"

#include <vorn/os/Lock.h>
#include <vorn/os/impl/Logger.h>

#include <ace/Lib_Find.h>
#include <ace/OS_NS_fcntl.h>
#include <ace/OS_NS_sys_mman.h>
#include <ace/OS_NS_sys_stat.h>
#include <ace/OS_NS_unistd.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vorn::os::impl {
namespace {

/// A long block is handed over in steps of this length, so that the reader copies while the writer still does.
constexpr std::size_t kLongestStep = 65536;

constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;

bool isOurs(const ACE_stat& file) { return S_ISREG(file.st_mode) && file.st_uid == ACE_OS::geteuid(); }

bool removeIfOurs(const std::string& path) {
    ACE_stat file{};
    return ACE_OS::lstat(path.c_str(), &file) == 0 && isOurs(file) && ACE_OS::unlink(path.c_str()) == 0;
}

std::span<char> mapAndClose(int handle, std::size_t length, bool fit) {
    void* const start = fit ? ACE_OS::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, handle) : MAP_FAILED;
    ACE_OS::close(handle);
    return start != MAP_FAILED ? std::span(static_cast<char*>(start), length) : std::span<char>();
}

std::span<char> createFile(const std::string& path, std::size_t length) {
    removeIfOurs(path); // The port number in its name is ours now, so whoever made it is gone.
    const int handle = ACE_OS::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (handle < 0) {
        return {};
    }
    // The room is claimed now, because a full disk would end the process at its first touch of a missing page.
    return mapAndClose(handle, length, posix_fallocate(handle, 0, static_cast<off_t>(length)) == 0);
}

std::span<char> takeFile(const std::string& path, std::size_t length) {
    const int handle = ACE_OS::open(path.c_str(), kOpenFlags);
    if (handle < 0) {
        return {};
    }
    removeIfOurs(path);
    ACE_stat file{};
    return mapAndClose(handle, length,
                       ACE_OS::fstat(handle, &file) == 0 && isOurs(file) && std::cmp_equal(file.st_size, length));
}

} // namespace

/// Empty when there is no temporary folder.
std::string ShmemRing::pathOf(int number) const {
    std::array<char, PATH_MAX> folder{};
    if (ACE::get_temp_dir(folder.data(), folder.size()) != 0) {
        return {};
    }
    return formatted("%sSHMEM_FILE_%d_%d", folder.data(), port, number);
}

bool ShmemRing::advance(Role role, std::uint32_t size) {
    const std::string path = pathOf(generations);
    if (path.empty()) {
        Logger::get().error("ShmemHybridStream: no temp directory found.");
        return false;
    }
    const std::size_t length = sizeof(ShmemHeader) + size;
    const std::span<char> next = role == Role::writer ? createFile(path, length) : takeFile(path, length);
    if (next.empty()) {
        return false;
    }
    MappingGuard nextGuard(next);
    if (role == Role::writer) {
        reinterpret_cast<ShmemHeader*>(next.data())->size = size;
        if (mapped) {
            header().newSize = size;
            header().resized = 1;
            wakeReader();
        }
    }
    // Once its guard is gone, a cut in the old file goes unseen, and with it whatever was lost there: the move that
    // the writer announced, or the last bytes that the reader took.
    if (isDamaged()) {
        nextGuard = {};
        ACE_OS::munmap(next.data(), next.size());
        return false;
    }
    replaceMapping(next, std::move(nextGuard));
    ++generations;
    return true;
}

void ShmemRing::replaceMapping(std::span<char> next, MappingGuard nextGuard) {
    const Lock lock(mappingMutex);
    std::swap(guard, nextGuard);
    if (mapped) {
        nextGuard = {};
        ACE_OS::munmap(mapping.data(), mapping.size());
    }
    mapping = next;
    mapped = !next.empty();
    position = 0;
}

std::span<char> ShmemRing::nextStretch(std::size_t most) const {
    return ring().subspan(position, std::min({most, ring().size() - position, kLongestStep}));
}

std::uint32_t ShmemRing::step(std::size_t count) {
    position = (position + count) % ring().size();
    return position;
}

void ShmemRing::wakeReader() const {
    if (header().waiters != 0 && header().waiters.exchange(0) != 0) {
        Futex::wakeAll(header().waiters);
    }
}

void ShmemRing::interrupt() {
    const Lock lock(mappingMutex);
    interrupted = true;
    if (mapped) {
        header().closed = 1;
        wakeReader();
    }
}

void ShmemRing::close() {
    interrupt();
    replaceMapping({}, {});
    if (port < 0) {
        return;
    }
    // The reader may have stopped short of the writer's last file, and the writer may have died.
    for (int number = 0; removeIfOurs(pathOf(number)) || number < generations; ++number) {
    }
    port = -1;
}

} // namespace vorn::os::impl
