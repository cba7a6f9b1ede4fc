#pragma once

class QWidget;

namespace tarnwick {

// Ends the event loop right after `window` is first painted: the moment the
// user first sees it. Used to time start-up.
void QuitAfterFirstPaint(QWidget* window);

} // namespace tarnwick
