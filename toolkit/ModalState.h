#pragma once

namespace tarnwick {

// True while a modal window (a message box, a dialog) runs its own event
// loop: work that arrives from outside then waits, since the handler that
// opened the window has not finished with what it holds.
bool ModalWindowShown();

} // namespace tarnwick
