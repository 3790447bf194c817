#pragma once

/// Ends the process when one of the library's own invariants is broken. Never for checking input.
#define VORN_ASSERT(condition) ((condition) ? void() : ::vorn::os::impl::failAssertion(__FILE__, __LINE__, #condition))

namespace vorn::os::impl {

[[noreturn]] void failAssertion(const char* file, int line, const char* condition);

/// As `VORN_ASSERT`, where a function is wanted.
void assertion(bool shouldBeTrue);

} // namespace vorn::os::impl
