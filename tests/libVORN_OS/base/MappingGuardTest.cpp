#include "src/platform/MappingGuard.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace vorn::os::impl {
namespace {

constexpr std::size_t kLength = 3 * 4096;

/// A file of `kLength` bytes mapped shared, as a peer's ring is, which the test can cut short.
class SharedFile {
public:
    explicit SharedFile(const std::string& path, std::size_t length = kLength)
        : handle(::open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
        EXPECT_EQ(::ftruncate(handle, static_cast<off_t>(length)), 0);
        void* const start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
        EXPECT_NE(start, MAP_FAILED);
        mapping = {static_cast<char*>(start), length};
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

/// Guards come and go on other threads while one faults, and each fault is still told to its own mapping alone.
TEST(MappingGuard, TellsTheFaultedMappingWhileOtherGuardsComeAndGo) {
    const test::TempFolder folder;
    // Mapped first, so that it lies above the cut one, whose guard is older and so looked at after the others.
    const SharedFile other(folder.path("other"));
    const SharedFile cut(folder.path("cut"), 32768 * 4096);
    const MappingGuard cutGuard(cut.mapping);
    std::atomic<bool> done = false;
    std::atomic<int> misplaced = 0;
    std::thread churn([&] {
        while (!done) {
            const MappingGuard guard(other.mapping);
            if (guard.isDamaged()) {
                ++misplaced;
            }
        }
    });
    cut.cutTo(0);
    for (std::size_t offset = 0; offset < cut.mapping.size(); offset += 4096) {
        cut.at(offset) = 'x';
    }
    done = true;
    churn.join();
    EXPECT_TRUE(cutGuard.isDamaged());
    EXPECT_EQ(misplaced, 0);
}

TEST(MappingGuard, LeavesASentBusSignalFatal) {
    EXPECT_EXIT(
        {
            const test::TempFolder folder;
            const SharedFile guarded(folder.path("guarded"));
            const MappingGuard guard(guarded.mapping);
            ::raise(SIGBUS);
        },
        endsAsAFaultDoes, "");
}

TEST(MappingGuard, KeepsGuardingThroughMovesAndASelfMove) {
    const test::TempFolder folder;
    const SharedFile cut(folder.path("cut"));
    MappingGuard first(cut.mapping);
    MappingGuard second(std::move(first));
    MappingGuard& same = second;
    second = std::move(same);
    cut.cutTo(0);
    EXPECT_EQ(cut.at(0), '\0');
    EXPECT_TRUE(second.isDamaged());
}

/// A notice that memory went bad somewhere, which no access made and none makes again.
void noticeMemoryError() {
    siginfo_t info{};
    info.si_signo = SIGBUS;
    info.si_code = BUS_MCEERR_AO;
    ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), SIGBUS, &info);
}

TEST(MappingGuard, LeavesAnAsynchronousMemoryErrorAsFatalAsBefore) {
    EXPECT_EXIT(
        {
            const test::TempFolder folder;
            const SharedFile guarded(folder.path("guarded"));
            const MappingGuard guard(guarded.mapping);
            noticeMemoryError();
            std::_Exit(0);
        },
        endsAsAFaultDoes, "");
}

} // namespace
} // namespace vorn::os::impl
