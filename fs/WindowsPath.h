#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// U+F05C in UTF-8: the private-use character that stands in for a "\" inside
// a name on disk, as other POSIX systems map characters Windows names can't hold.
inline constexpr std::string_view BackslashStandIn = "\xEF\x81\x9C";

// A Windows path reduced to its drive and its names: separators ("\" or "/")
// doubled or not count once, "." is dropped and ".." removes the name before
// it but never climbs above the drive's root.
struct WindowsPath {
    char Drive = 'C';                // upper case
    std::vector<std::string> Names;  // Windows names, root first

    // "C:\" for a root, "C:\A\B" otherwise.
    std::string Text() const;
};

// Parses "C:\A\\B\..\c"; fails with 52 "Bad file name or number" when the
// path does not start with a drive letter and a colon or holds a NUL.
WindowsPath ParseWindowsPath(std::string_view path);

// The name on disk for a Windows name: each stand-in becomes a "\".
std::string DiskNameFromWindows(std::string_view name);

// The Windows name for a name on disk: each "\" becomes the stand-in. A name
// on disk that already holds the stand-in has no Windows name (nullopt): it
// would map back to a different file, so the service never lists it.
std::optional<std::string> WindowsNameFromDisk(std::string_view name);

// True for a name a file can take: not empty, not "." or "..", no separator
// ("\" or "/") and no NUL.
bool IsValidName(std::string_view name);

} // namespace tarnwick
