#include <vorn/dev/Drivers.h>

namespace vorn::dev {

void Drivers::init() {}

} // namespace vorn::dev
