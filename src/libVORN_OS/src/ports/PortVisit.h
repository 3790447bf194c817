#pragma once

#include <utility>

namespace vorn::os::impl {

class PortCore;

/// Marks the calling thread as working for a port, for the length of a scope. Whatever the owner's code asks of the
/// port from there must not wait for that work to end.
class PortVisit {
public:
    explicit PortVisit(const PortCore& core) : core(core), outer(std::exchange(innermost, this)) {}
    ~PortVisit() { innermost = outer; }
    PortVisit(const PortVisit&) = delete;
    PortVisit& operator=(const PortVisit&) = delete;

    static bool isInside(const PortCore& core) {
        const PortVisit* visit = innermost;
        while (visit != nullptr && &visit->core != &core) {
            visit = visit->outer;
        }
        return visit != nullptr;
    }

private:
    static inline thread_local const PortVisit* innermost = nullptr;

    const PortCore& core;
    const PortVisit* const outer;
};

} // namespace vorn::os::impl
