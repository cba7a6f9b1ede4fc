#pragma once

#include <QAccessibleWidget>

namespace tarnwick {

// What assistive technology sees of a control that is pressed like a button:
// the button role, its name (its accessible name, else its text), and a
// press action that presses and releases the left mouse button over it, as
// the mouse would. So a control that acts on the mouse's release (Paste, a
// label standing for a button) works through a screen reader as with the
// mouse, while keys still do only what keys do.
class PressAsClickAccessible final : public QAccessibleWidget {
public:
    explicit PressAsClickAccessible(QWidget* widget);

    QString text(QAccessible::Text kind) const override;
    // A button with no name has nothing to press that anyone could tell:
    // it reads as (empty) text.
    QAccessible::Role role() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override;
};

} // namespace tarnwick
