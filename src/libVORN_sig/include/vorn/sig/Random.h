#pragma once

namespace vorn::sig {

/// A number from `low` to `high`, for the noise of test pictures. It comes from `rand()`, which `srand()` seeds, and is
/// truncated toward zero: in a range with negative numbers, `low` hardly ever comes up and 0 takes its share.
int randomInt(int low, int high);

} // namespace vorn::sig
