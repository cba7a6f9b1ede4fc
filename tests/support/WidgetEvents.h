#pragma once

#include <Qt>

#include <functional>
#include <memory>

class QPoint;
class QString;
class QWidget;

namespace tarnwick::test {

// Real input delivered through Qt's event system (filters included), as a
// user's mouse or keyboard would deliver it.
void Click(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void PressKey(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Characters typed on the keyboard into the widget; "\r" as Return.
void Type(QWidget* widget, const QString& text);

// Once a modal window comes up (within a few seconds), runs `action` on it
// from inside its event loop; the action is expected to close it. Returns at
// once; the returned flag tells afterwards whether the window was seen.
std::shared_ptr<bool> WhenModalShown(std::function<void(QWidget*)> action);

} // namespace tarnwick::test
