#pragma once

#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tarnwick {

// A QLabel that reports a click (a button released over it) to the control
// that owns it, through the owner's Click handler. One that takes the focus
// (a label standing for a button) is clicked by Space and Return as well.
template <typename Owner>
class ClickLabel final : public QLabel {
public:
    ClickLabel(QWidget* parent, Owner& owner) : QLabel(parent), m_owner(owner) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (rect().contains(event->position().toPoint()) && m_owner.Click)
            m_owner.Click();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (focusPolicy() != Qt::NoFocus && !event->isAutoRepeat()
            && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (m_owner.Click)
                m_owner.Click();
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    Owner& m_owner;
};

} // namespace tarnwick
