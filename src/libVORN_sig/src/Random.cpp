#include <vorn/sig/Random.h>

#include <vorn/os/impl/Numbers.h>

#include <algorithm>
#include <cstdlib>

namespace vorn::sig {

int randomInt(int low, int high) {
    const double fraction = std::rand() / static_cast<double>(RAND_MAX);
    const double choices = static_cast<double>(high) - low + 1;
    return std::min(os::impl::saturate<int>(fraction * choices + low), high);
}

} // namespace vorn::sig
