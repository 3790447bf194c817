#include "src/platform/MappingGuard.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace vorn::os::impl {
namespace {

constexpr std::size_t kLength = 3 * 4096;

/// A file of `kLength` bytes mapped shared, as a peer's ring is, which the test can cut short.
class SharedFile {
public:
    explicit SharedFile(const std::string& path) : handle(::open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
        EXPECT_EQ(::ftruncate(handle, kLength), 0);
        void* const start = ::mmap(nullptr, kLength, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
        EXPECT_NE(start, MAP_FAILED);
        mapping = {static_cast<char*>(start), kLength};
    }
    ~SharedFile() {
        ::munmap(mapping.data(), mapping.size());
        ::close(handle);
    }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void cutTo(off_t length) const { EXPECT_EQ(::ftruncate(handle, length), 0); }
    volatile char& at(std::size_t offset) const { return mapping[offset]; }

    std::span<char> mapping;

private:
    const int handle;
};

TEST(MappingGuard, TurnsAccessesPastACutIntoZerosAndTellsOnlyThatMapping) {
    const test::TempFolder folder;
    const SharedFile cut(folder.path("cut"));
    const SharedFile whole(folder.path("whole"));
    const MappingGuard cutGuard(cut.mapping);
    const MappingGuard wholeGuard(whole.mapping);
    cut.at(0) = 'a';
    cut.at(kLength - 1) = 'b';
    whole.at(0) = 'c';

    cut.cutTo(4096);
    EXPECT_EQ(cut.at(0), 'a');
    EXPECT_FALSE(cutGuard.isDamaged());
    EXPECT_EQ(cut.at(kLength - 1), '\0');
    EXPECT_TRUE(cutGuard.isDamaged());
    cut.at(4096) = 'd'; // A write past the cut lands in the same kind of page.
    EXPECT_EQ(cut.at(4096), 'd');
    EXPECT_EQ(whole.at(0), 'c');
    EXPECT_FALSE(wholeGuard.isDamaged());
}

/// Killed by the signal, or ended by the handler that a sanitizer put in place before ours.
bool endsAsAFaultDoes(int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST(MappingGuard, LeavesAFaultOutsideEveryGuardedMappingFatal) {
    EXPECT_EXIT(
        {
            const test::TempFolder folder;
            const SharedFile guarded(folder.path("guarded"));
            const SharedFile bare(folder.path("bare"));
            const MappingGuard guard(guarded.mapping);
            bare.cutTo(0);
            bare.at(0) = 'x';
        },
        endsAsAFaultDoes, "");
}

} // namespace
} // namespace vorn::os::impl
