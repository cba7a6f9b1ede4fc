#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace tarnwick {

// A QLabel that reports a click (a button released over it) to the control
// that owns it, through the owner's Click handler.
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

private:
    Owner& m_owner;
};

} // namespace tarnwick
