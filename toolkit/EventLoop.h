#pragma once

namespace tarnwick {

// Lets pending events run (input, repaints, timer ticks), then returns.
// Skips the event loop when it last ran less than a few milliseconds ago, so
// that code yielding a million times in a loop stays fast; the user sees no
// difference.
void Yield();
// Runs the pending events now, however recently they last ran.
void YieldNow();
// True while a yield is running events, that is inside a handler that
// started from a yield rather than from the main event loop.
bool InsideYield();
// How many times a yield has run the event loop so far. A loop that yields
// often makes its costly checks only when this has moved on, since nothing
// the user did can have reached it in between.
unsigned long YieldRuns();
// Runs events as they come for `ms` milliseconds, then returns; for loops
// that wait on the outside world without spinning.
void YieldWait(int ms);

} // namespace tarnwick
