#pragma once

#include <functional>

namespace tarnwick {

// Hands `call` to the window's thread, which runs it from its event loop in
// the order calls were handed over. Safe on any thread while the application
// lives; the caller makes sure that nothing is handed over after that (a
// worker that may outlive its window asks its owner first).
void RunOnWindowThread(std::function<void()> call);

} // namespace tarnwick
