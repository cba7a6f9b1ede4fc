#pragma once

#include <QCoreApplication>
#include <QEventLoop>

namespace tarnwick::test {

// Runs the event loop until the window's long operation has ended and its
// completion has run, and, for the main window, until it has its drives'
// answers (its expansion, listing and file look-ups), as the program's own
// loop would between the user's clicks on a disk that answers at once.
// `Window` is any window with Busy().
template <class Window>
void FinishJobs(Window& window)
{
    const auto waiting = [&window] {
        if constexpr (requires { window.Waiting(); })
            return window.Waiting();
        else
            return false;
    };
    while (window.Busy() || waiting())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The main window after a click made while a long operation runs: its
// drives' answers have come, the operation may go on.
template <class Window>
void AwaitDrives(Window& window)
{
    while (window.Waiting())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The main window after a click: its drives' answers have come.
template <class Window>
void Settle(Window& window)
{
    FinishJobs(window);
}

} // namespace tarnwick::test
