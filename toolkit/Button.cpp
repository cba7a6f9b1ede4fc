#include "toolkit/Button.h"

#include "toolkit/KeyCodes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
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

// What assistive technology sees of a button: its caption as its name, and a
// press action that presses and releases the left mouse button over it, so
// that a button acting on the mouse's release (Paste) can be used through a
// screen reader as with the mouse, while keys still do only what keys do.
class PushButtonAccessible final : public QAccessibleWidget {
public:
    explicit PushButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = static_cast<QPushButton*>(widget())->text();
        return text;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action != pressAction() || !widget()->isEnabled())
            return;
        const QPointF centre = QRectF(widget()->rect()).center();
        const QPointF global = widget()->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
        QCoreApplication::sendEvent(widget(), &release);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* PushButtonFactory(const QString&, QObject* object)
{
    if (auto* button = dynamic_cast<PushButton*>(object))
        return new PushButtonAccessible(button);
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
