#include "motion/BoardTextBuffer.h"

#include <algorithm>

namespace vorn::dev::motion {

std::optional<std::string> BoardTextBuffer::add(const Frame& fragment) {
    const int offset = fragment.data[1] % kMaxFragments * kFragmentLength;
    const int length = fragment.length - kHeaderLength;
    std::copy_n(fragment.data.begin() + kHeaderLength, length, text.begin() + offset);
    if (fragment.data[0] == kLastFragment) {
        expectedLength = offset + length;
    }
    // A fragment that is still missing is a run of NULs, which cuts the text short.
    std::string sofar = text.data();
    if (sofar.size() != expectedLength) {
        return std::nullopt;
    }
    *this = {};
    return sofar;
}

} // namespace vorn::dev::motion
