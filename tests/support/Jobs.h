#pragma once

#include <QCoreApplication>
#include <QEventLoop>

namespace tarnwick::test {

// Runs the event loop until the window's long operation has ended and its
// completion has run, as the program's own loop would between the user's
// clicks. `Window` is any window with Busy().
template <class Window>
void FinishJobs(Window& window)
{
    while (window.Busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace tarnwick::test
