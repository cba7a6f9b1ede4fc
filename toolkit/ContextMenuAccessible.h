#pragma once

class QMenu;

namespace tarnwick {

// Makes the program's open popups (a context menu above all) children of the
// application as assistive technology walks it: Qt lists only the top-level
// windows there, so a screen reader could not find an open menu by walking
// the program. Safe to call more than once.
void ListPopupsInApplication();

// Tells assistive technology that `menu` has opened as a child of the
// application, so a reader walking the program sees it at once.
void AnnouncePopup(QMenu& menu);

} // namespace tarnwick
