/*
 * Sends synthetic mouse and key events to widgets with sendEvent, so each call's effect is
 * complete when it returns. WhenModalShown instead polls every 10 ms on a timer owned by the
 * application object and acts on the first visible modal widget it sees.
 */
#include "tests/support/WidgetEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace tarnwick::test {

void Click(QWidget* widget, const QPoint& at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    // The press carries the button in its button state and the release carries none, as in a real
    // click.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, modifiers);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &release);
}

void PressKey(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
    QApplication::sendEvent(widget, &release);
}

void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // Only a press carrying the character's text is sent, with no release; "\r" becomes Return
        // and every other character gets key code 0.
        QKeyEvent press(QEvent::KeyPress, c == QLatin1Char('\r') ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

std::shared_ptr<bool> WhenModalShown(std::function<void(QWidget*)> action)
{
    auto seen = std::make_shared<bool>(false);
    // The timer's parent is the application, so it outlives this call; each way the watch ends
    // frees it with deleteLater.
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    // The watch ends with the test that asked for it (its result dropped),
    // so it never closes a window of a later test.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, watched = std::weak_ptr<bool>(seen), tries, action] {
        // The lambda holds only a weak pointer to the flag, so once the caller drops the returned
        // pointer the next tick stops the watch.
        const std::shared_ptr<bool> seen = watched.lock();
        if (!seen) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            *seen = true;
            // The timer stops before the action runs, so ticks during the action's own event
            // processing cannot run it twice.
            poll->stop();
            poll->deleteLater();
            action(modal);
            return;
        }
        // 500 ticks of 10 ms; after that every visible modal top-level window is closed.
        if (++*tries > 500) { // about five seconds: give up, and never leave a test hanging
            poll->stop();
            poll->deleteLater();
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowModality() != Qt::NonModal)
                    window->close();
        }
    });
    poll->start(10);
    return seen;
}

} // namespace tarnwick::test
