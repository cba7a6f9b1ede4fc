#include "toolkit/FirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tarnwick {

namespace {

// Watches for the window's first paint, then quits once that paint is done.
class FirstPaintWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

void QuitAfterFirstPaint(QWidget* window)
{
    window->installEventFilter(new FirstPaintWatch(window));
}

} // namespace tarnwick
