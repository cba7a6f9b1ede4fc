#pragma once

namespace tarnwick {

// The program's key code for a Qt key (F1 is 112, "A" is 65); 0 for keys it has no code for.
int KeyCodeFromQt(int qtKey);
// The shift state bits (1 Shift, 2 Ctrl, 4 Alt) of Qt keyboard modifiers.
int ShiftStateFromQt(int qtModifiers);

} // namespace tarnwick
