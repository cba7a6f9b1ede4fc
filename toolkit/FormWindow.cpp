#include "toolkit/FormWindow.h"

#include "toolkit/Form.h"
#include "toolkit/KeyCodes.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace tarnwick {

void FormWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_form.WindowResized();
}

void FormWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    m_form.WindowMoved();
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    if (!m_form.WindowClosing()) {
        event->ignore();
        return;
    }
    event->accept();
}

void FormWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_form.WindowHidden();
}

void FormWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys reach the form itself only when no control took them and key
    // preview has not already reported them.
    if (!m_form.m_keyPreview)
        m_form.WindowKeyPressed(KeyCodeFromQt(event->key()), ShiftStateFromQt(event->modifiers()));
    if (event->key() == Qt::Key_Escape && m_form.m_closesOnEscape && event->modifiers() == Qt::NoModifier) {
        m_form.Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormWindow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_form.Click)
        m_form.Click();
}

bool KeyPreviewFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_form.Widget())
        return false;
    // A key that a control ignores travels up to its parents as the same
    // event; report it once. Its release ends that journey.
    if (event->type() == QEvent::KeyRelease) {
        m_lastEvent = nullptr;
        return false;
    }
    if (event == m_lastEvent)
        return false;
    m_lastEvent = event;
    auto* key = static_cast<QKeyEvent*>(event);
    m_form.WindowKeyPressed(KeyCodeFromQt(key->key()), ShiftStateFromQt(key->modifiers()));
    return false;
}

} // namespace tarnwick
