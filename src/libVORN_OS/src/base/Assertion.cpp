/*
 * Prints the failed condition and its place, then ends the process through exit, which flushes
 * that output.
 */
#include <vorn/os/impl/Assertion.h>

#include <cstdio>
#include <cstdlib>

namespace vorn::os::impl {

void failAssertion(const char* file, int line, const char* condition) {
    std::printf("Assertion failure %s:%d  !(%s)\n", file, line, condition);
    std::exit(1);
}

void assertion(bool shouldBeTrue) { VORN_ASSERT(shouldBeTrue); }

} // namespace vorn::os::impl
