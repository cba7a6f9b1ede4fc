/*
 * Queues the call on the application object's event loop; when no application instance exists, the
 * call is dropped without running.
 */
#include "toolkit/WindowThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tarnwick {

void RunOnWindowThread(std::function<void()> call)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

} // namespace tarnwick
