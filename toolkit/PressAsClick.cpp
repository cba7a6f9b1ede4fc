/*
 * Exposes a widget to assistive technology as a pressable button. Its name falls back to the
 * widget's "text" property, and its one action sends a left press and release to the widget's
 * centre. A widget with no name reads as static text instead.
 */
#include "toolkit/PressAsClick.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>

namespace tarnwick {

PressAsClickAccessible::PressAsClickAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

QString PressAsClickAccessible::text(QAccessible::Text kind) const
{
    QString text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && text.isEmpty())
        text = widget()->property("text").toString();
    return text;
}

QAccessible::Role PressAsClickAccessible::role() const
{
    return text(QAccessible::Name).isEmpty() ? QAccessible::StaticText : QAccessible::Button;
}

QStringList PressAsClickAccessible::actionNames() const
{
    return {pressAction()};
}

void PressAsClickAccessible::doAction(const QString& action)
{
    if (action != pressAction() || !widget()->isEnabled())
        return;
    // Press then release, both at the centre in widget coordinates, so a control that acts on
    // release sees a whole click. For example, an 80 x 24 widget gets (40, 12). Any other action,
    // or a disabled widget, gets nothing.
    const QPointF centre = QRectF(widget()->rect()).center();
    const QPointF global = widget()->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget(), &press);
    QCoreApplication::sendEvent(widget(), &release);
}

QStringList PressAsClickAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

} // namespace tarnwick
