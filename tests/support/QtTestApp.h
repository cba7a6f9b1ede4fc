#pragma once

#include "toolkit/EventLoop.h"

#include <chrono>

namespace tarnwick::test {

// Makes sure the process has its one QApplication; every widget test calls it first.
void EnsureQtApplication();

// Runs the event loop (unthrottled) until `condition` holds or `timeoutMs`
// passes; returns whether the condition held.
template <typename Condition>
bool YieldUntil(Condition condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        YieldNow();
    }
    return true;
}

} // namespace tarnwick::test
