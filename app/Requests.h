#pragma once

#include "fs/VolumeId.h"

#include <string>
#include <utility>

namespace tarnwick {

// What Copy File or Copy Folder put on the program's own clipboard.
enum class ClipKind { None, File, Folder };
struct ClipboardItem {
    ClipboardItem() = default;
    ClipboardItem(ClipKind kind, std::string path, VolumeId volume = {})
        : Kind(kind), Path(std::move(path)), Volume(volume)
    {
    }

    ClipKind Kind = ClipKind::None;
    std::string Path; // a file's full path, or a folder's path ending in "\"
    // The volume the path's drive stood for when it was copied: a paste
    // takes nothing from another volume that came to the letter since.
    VolumeId Volume;
    // The same item: the same kind and path.
    bool operator==(const ClipboardItem& other) const { return Kind == other.Kind && Path == other.Path; }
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
