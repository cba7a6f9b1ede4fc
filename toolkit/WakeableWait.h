#pragma once

#include <functional>

namespace tarnwick {

// Runs events as they come, as YieldWait does, until `done` is true or `ms`
// milliseconds have passed. `done` is asked after each wake-up, so a thread
// that makes it true calls WakeWaits() and the wait ends at once rather
// than at its time-out.
void YieldWaitFor(int ms, const std::function<bool()>& done);
// Safe from any thread: has every YieldWaitFor on the window's thread ask
// its condition again.
void WakeWaits();

} // namespace tarnwick
