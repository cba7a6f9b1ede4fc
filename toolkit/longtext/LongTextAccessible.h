#pragma once

namespace tarnwick {

// Makes assistive technology see every long-text box as text it can read by
// character, word, line and paragraph, follow the caret in, and edit when the
// box is not locked.
void InstallLongTextAccessible();

} // namespace tarnwick
