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

} // namespace tarnwick
