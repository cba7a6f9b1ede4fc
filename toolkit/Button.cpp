#include "toolkit/Button.h"

#include "toolkit/KeyCodes.h"
#include "toolkit/PressAsClick.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPushButton>

namespace tarnwick {

namespace {

int MouseButtonFromQt(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return RightButton;
    case Qt::MiddleButton: return MiddleButton;
    default: return LeftButton;
    }
}

// Reports every mouse release over it, whichever button, as well as clicks.
class PushButton final : public QPushButton {
public:
    PushButton(QWidget* parent, Button& owner) : QPushButton(parent), m_owner(owner) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool inside = rect().contains(event->position().toPoint());
        const int button = MouseButtonFromQt(event->button());
        const int shift = ShiftStateFromQt(event->modifiers());
        QPushButton::mouseReleaseEvent(event);
        if (inside && isEnabled() && m_owner.MouseUp)
            m_owner.MouseUp(button, shift);
    }

private:
    Button& m_owner;
};

// Assistive technology presses a button as the left mouse button does.
QAccessibleInterface* PushButtonFactory(const QString&, QObject* object)
{
    if (auto* button = dynamic_cast<PushButton*>(object))
        return new PressAsClickAccessible(button);
    return nullptr;
}

} // namespace

Button::Button(Container& parent, const std::string& caption, bool graphical)
    : Control(new PushButton(parent.Widget(), *this))
    , m_caption(caption)
    , m_graphical(graphical)
{
    static const bool installed = [] {
        QAccessible::installFactory(PushButtonFactory);
        return true;
    }();
    (void)installed;
    auto* button = static_cast<QPushButton*>(Widget());
    button->setText(QString::fromStdString(caption));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this] {
        if (Click)
            Click();
    });
}

void Button::SetCaption(const std::string& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (auto* button = static_cast<QPushButton*>(Widget()))
        button->setText(QString::fromStdString(caption));
}

void Button::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (Widget())
        Widget()->setEnabled(enabled);
}

void Button::SetBackColor(Colour colour)
{
    if (colour == m_backColor)
        return;
    m_backColor = colour;
    if (!m_graphical || !Widget())
        return;
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Button, ToQColor(colour));
    Widget()->setPalette(palette);
}

} // namespace tarnwick
