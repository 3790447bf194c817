#pragma once

/// The wall clock, and sleeping. Any thread may call these.
namespace vorn::os::Time {

/// Sleeps for the whole milliseconds of the time. Less than one only yields the processor.
void delay(double seconds);

/// Seconds since 1970-01-01 00:00 UTC, to the microsecond.
double now();

/// Asks for the system's finest timer. Gives 0 on success.
int raiseTimerResolution();

} // namespace vorn::os::Time
