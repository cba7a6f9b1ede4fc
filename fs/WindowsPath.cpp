#include "fs/WindowsPath.h"

#include "common/PlatformError.h"

#include <cctype>
#include <cstring>

namespace tarnwick {

std::string WindowsPath::Text() const
{
    // Starts from the root, "C:\"; names are joined by single backslashes, so a path with no names
    // prints as the root alone.
    std::string text{Drive, ':', '\\'};
    for (std::size_t i = 0; i < Names.size(); ++i) {
        if (i > 0)
            text += '\\';
        text += Names[i];
    }
    return text;
}

WindowsPath ParseWindowsPath(std::string_view path)
{
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
        throw PlatformError(BadFileName);
    if (path.find('\0') != std::string_view::npos)
        throw PlatformError(BadFileName);

    WindowsPath parsed;
    // The drive letter is stored in upper case, so "c:\a" and "C:\a" give equal paths.
    parsed.Drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::size_t pos = 2;
    while (pos < path.size()) {
        std::size_t end = path.find_first_of("\\/", pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view name = path.substr(pos, end - pos);
        // Moves past the separator; at the last name this lands one past the end, which ends the
        // loop.
        pos = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            // A ".." at the root is dropped, so "C:\..\A" parses as "C:\A".
            if (!parsed.Names.empty())
                parsed.Names.pop_back();
            continue;
        }
        parsed.Names.emplace_back(name);
    }
    return parsed;
}

std::string DiskNameFromWindows(std::string_view name)
{
    std::string disk;
    disk.reserve(name.size());
    std::size_t pos = 0;
    while (true) {
        std::size_t found = name.find(BackslashStandIn, pos);
        if (found == std::string_view::npos) {
            disk.append(name.substr(pos));
            return disk;
        }
        disk.append(name.substr(pos, found - pos));
        disk += '\\';
        pos = found + BackslashStandIn.size();
    }
}

std::optional<std::string> WindowsNameFromDisk(std::string_view name)
{
    // The stand-in's first byte is 0xEF; most names never hold it, nor a "\".
    const bool hasLead = std::memchr(name.data(), 0xEF, name.size()) != nullptr;
    if (hasLead && name.find(BackslashStandIn) != std::string_view::npos)
        return std::nullopt;
    // A name with no "\" comes back unchanged, and the loop below is skipped.
    if (std::memchr(name.data(), '\\', name.size()) == nullptr)
        return std::string(name);
    std::string windows;
    windows.reserve(name.size() + 4);
    for (char c : name) {
        if (c == '\\')
            windows.append(BackslashStandIn);
        else
            windows += c;
    }
    return windows;
}

bool IsValidName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The view is given length 3 so that it includes the NUL; a plain literal would end before it.
    return name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

} // namespace tarnwick
