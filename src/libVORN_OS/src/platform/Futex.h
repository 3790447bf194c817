#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

/// Sleeping on a word of memory, which processes may share. Nothing is held meanwhile, so a process that dies leaves
/// nothing locked. Any thread may call these.
namespace vorn::os::impl::Futex {

using Word = std::atomic<std::uint32_t>;

/// Sleeps until woken, unless the word no longer holds `expected`. Gives false when the time or a signal ends the
/// sleep.
bool wait(Word& word, std::uint32_t expected, std::chrono::milliseconds limit);
void wakeAll(Word& word);

} // namespace vorn::os::impl::Futex
