#pragma once

#include <string>

namespace tarnwick {

// What Copy File or Copy Folder put on the program's own clipboard.
enum class ClipKind { None, File, Folder };
struct ClipboardItem {
    ClipKind Kind = ClipKind::None;
    std::string Path; // a file's full path, or a folder's path ending in "\"
    bool operator==(const ClipboardItem&) const = default;
};

// What View does for the file last clicked: open the viewer on it in one of
// its forms, or hand it to the browser or the media player.
enum class ViewKind { None, Text, Picture, Html, Media, Raw };
struct ViewRequest {
    ViewKind Kind = ViewKind::None;
    std::string Path; // the file's full path
    bool operator==(const ViewRequest&) const = default;
};

// The View request for a kind's four-letter code ("TXT ", "PIC ", "HTM ",
// "MED ", "RAW ") and a path; an unknown code requests nothing.
ViewRequest RequestFor(const std::string& code, const std::string& path);

// `path` with `oldPath` replaced by `newPath` when it is that file or folder
// or lies below it; otherwise unchanged. Whole names are compared, so
// "C:\Docs2" does not lie in "C:\Docs".
std::string Rebased(const std::string& path, const std::string& oldPath, const std::string& newPath);

} // namespace tarnwick
