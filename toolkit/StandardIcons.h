#pragma once

class QIcon;

namespace tarnwick {

// The desktop theme's icons for the tree and the list, with the style's own
// as a fallback when the theme has none.
const QIcon& DriveIcon();
const QIcon& FolderIcon();
const QIcon& FileIcon();

} // namespace tarnwick
