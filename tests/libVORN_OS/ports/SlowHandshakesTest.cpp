#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/SlowHandshakes.h>

#include <gmock/gmock.h>

#include <algorithm>

namespace vorn::os::impl {
namespace {

using namespace std::chrono_literals;

TEST(SlowHandshakes, OnlyThoseThatCountBeyondTheCapAreClosedThoseThatSentLeastFirst) {
    constexpr std::size_t kCap = peer::kMostSlowHandshakes;
    const Clock::TimePoint now = Clock::TimePoint() + 1h;
    /// Typed handshakes of these ages, in the order in which they are listed, whose peers have sent `received` bytes,
    /// the last of them `silent` ago.
    const auto typed = [&](std::size_t count, Clock::Duration age, std::uint64_t received = 0,
                           Clock::Duration silent = 0ms, Clock::Duration step = 0ms) {
        std::vector<PendingHandshake> pending;
        for (std::size_t index = 0; index < count; ++index) {
            const Clock::TimePoint begun = now - age - step * static_cast<int>(index);
            pending.push_back({.begun = begun,
                               .slowFrom = begun + peer::kSlowHandshake,
                               .received = received,
                               .lastHeard = received > 0 ? now - silent : begun});
        }
        return pending;
    };
    /// Senders of "mcast" that have sent their first bytes at once and wait on their name server.
    const auto waitingOnNames = [&](std::size_t count, Clock::Duration age) {
        std::vector<PendingHandshake> pending;
        for (std::size_t index = 0; index < count; ++index) {
            pending.push_back({.begun = now - age,
                               .slowFrom = now - age + peer::headerDeadline(2),
                               .received = 24,
                               .lastHeard = now - age});
        }
        return pending;
    };
    const auto joined = [](std::vector<PendingHandshake> first, const std::vector<PendingHandshake>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    std::vector<PendingHandshake> twoOldest = typed(kCap + 2, 2s);
    twoOldest[5].begun -= 10s;
    twoOldest[5].lastHeard -= 10s;
    twoOldest[20].begun -= 9s;
    twoOldest[20].lastHeard -= 9s;
    // A person who has typed part of a line 8 s ago, among programs that stopped after their first eight bytes.
    std::vector<PendingHandshake> person = joined(typed(1, 30s, 11, 8s), typed(kCap, 2s, 8, 2s));
    person[7].lastHeard -= 1ms;
    // The same number of bytes: the one silent longest goes, though it began last.
    std::vector<PendingHandshake> silentLongest = joined(typed(kCap, 5s, 8, 1s), typed(1, 2s, 8, 2s));
    std::vector<PendingHandshake> overdue = waitingOnNames(kCap + 3, 9s + 1ms);
    for (const std::size_t index : {4, 9, 30}) {
        overdue[index].received = 8;
    }

    const struct {
        const char* what;
        std::vector<PendingHandshake> pending;
        std::vector<std::size_t> closed;
        std::optional<Clock::Duration> nextIn;
    } cases[] = {
        {"none", {}, {}, std::nullopt},
        {"a burst of young ones", typed(1000, 900ms), {}, 100ms},
        {"as many slow ones as the cap", joined(typed(kCap, 5s), typed(10, 300ms)), {}, 700ms},
        {"one slow one too many", typed(kCap + 1, 1s, 0, 0ms, 10ms), {kCap}, std::nullopt},
        {"the two that have waited longest, having sent nothing", twoOldest, {5, 20}, std::nullopt},
        {"young ones beside many slow ones",
         joined(typed(10, 999ms), typed(kCap + 3, 3s, 0, 0ms, 1ms)),
         {10 + kCap, 10 + kCap + 1, 10 + kCap + 2},
         1ms},
        {"many binary senders within their deadline, beside typed ones",
         joined(waitingOnNames(200, 8s), typed(kCap, 2s)),
         {},
         1s},
        {"binary senders past their deadline count", overdue, {4, 9, 30}, std::nullopt},
        {"a person who has sent more than the programs beside", person, {7}, std::nullopt},
        {"among those that sent as much, the one silent longest", silentLongest, {kCap}, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::vector<std::size_t> closed = slowHandshakesToClose(each.pending, now);
        std::ranges::sort(closed);
        EXPECT_EQ(closed, each.closed);
        const std::optional<Clock::TimePoint> next = nextSlowHandshake(each.pending, now);
        EXPECT_EQ(next ? std::optional(*next - now) : std::nullopt, each.nextIn);
    }
}

} // namespace
} // namespace vorn::os::impl
