#pragma once

#include <concepts>
#include <optional>
#include <vector>

namespace vorn::os::impl {

/// Hands out the numbers `first`, `first + step` and so on up to `last`. Those that were given back go first, the
/// latest first. For one thread at a time.
template <std::integral Number>
class ReusableRecord {
public:
    ReusableRecord(Number first, Number last, Number step = 1) : first(first), last(last), step(step), next(first) {}

    /// The next number that `isFree` accepts, or none. The owner has to be asked, because a client may pick a number
    /// for itself; such a number comes round again once the fresh ones have run out.
    std::optional<Number> take(const std::predicate<Number> auto& isFree) {
        while (!givenBack.empty()) {
            const Number number = givenBack.back();
            givenBack.pop_back();
            if (isFree(number)) {
                return number;
            }
        }
        if (first > last) {
            return std::nullopt;
        }
        const Number start = next;
        do {
            if (const Number number = fresh(); isFree(number)) {
                return number;
            }
        } while (next != start);
        return std::nullopt;
    }

    void giveBack(Number number) { givenBack.push_back(number); }

private:
    Number fresh() {
        const Number number = next;
        next = number > last - step ? first : number + step;
        return number;
    }

    Number first;
    Number last;
    Number step;
    Number next;
    std::vector<Number> givenBack;
};

} // namespace vorn::os::impl
