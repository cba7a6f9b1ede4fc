#pragma once

class QIcon;

namespace tarnwick {

// The desktop theme's icons for the tree and the list, with drawn ones of
// the program's own when the theme has none.
const QIcon& DriveIcon();
const QIcon& FolderIcon();
const QIcon& FileIcon();

} // namespace tarnwick
