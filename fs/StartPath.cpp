/*
 * Turns a folder argument into a Windows path. A drive-letter argument passes through unchanged.
 * Any other is made absolute against the current folder, normalised, matched against the mounted
 * drives' roots, and rebuilt from the deepest matching drive's letter and the Windows forms of the
 * names below its root.
 */
#include "fs/StartPath.h"

#include "fs/WindowsPath.h"

#include <cctype>
#include <filesystem>

namespace tarnwick {

namespace {

bool LooksWindows(const std::string& argument)
{
    return argument.size() >= 2 && std::isalpha(static_cast<unsigned char>(argument[0])) && argument[1] == ':';
}

// The names of `path` below `root`, or false when `root` does not hold it.
bool NamesBelow(const std::filesystem::path& path, const std::filesystem::path& root,
                std::vector<std::filesystem::path>& names)
{
    // Walks root and path together, skipping empty parts such as the one a trailing slash leaves,
    // so "/mnt/d/" and "/mnt/d" match alike; each root part must equal the next path part.
    auto here = path.begin();
    for (const auto& part : root) {
        if (part.empty())
            continue;
        while (here != path.end() && here->empty())
            ++here;
        if (here == path.end() || *here != part)
            return false;
        ++here;
    }
    names.clear();
    for (; here != path.end(); ++here)
        if (!here->empty())
            names.push_back(*here);
    return true;
}

} // namespace

std::string StartPathFor(const std::string& argument, const DriveTable& drives, const std::string& currentDir)
{
    if (LooksWindows(argument))
        return argument;
    std::filesystem::path path(argument);
    if (path.is_relative())
        path = std::filesystem::path(currentDir) / path;
    path = path.lexically_normal();

    const DriveEntry* best = nullptr;
    std::vector<std::filesystem::path> bestNames;
    std::size_t bestDepth = 0;
    for (const DriveEntry& drive : drives) {
        if (!drive.Mounted || drive.Root.empty())
            continue;
        const std::filesystem::path root = std::filesystem::path(drive.Root).lexically_normal();
        std::vector<std::filesystem::path> names;
        if (!NamesBelow(path, root, names))
            continue;
        const std::size_t depth = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
        // The deepest root wins: drives at "/" and "/mnt/d" both hold "/mnt/d/Photos", and
        // "/mnt/d" (three parts against one) leaves names {"Photos"}. On equal depth the drive
        // found first stays.
        if (!best || depth > bestDepth) {
            best = &drive;
            bestNames = std::move(names);
            bestDepth = depth;
        }
    }
    if (!best)
        return argument;
    std::string windows(1, best->Letter);
    windows += ":\\";
    for (std::size_t i = 0; i < bestNames.size(); ++i) {
        const auto name = WindowsNameFromDisk(bestNames[i].string());
        if (!name)
            return argument;
        // Names follow "X:\" joined by backslashes: letter 'D' with Photos and Trip gives
        // "D:\Photos\Trip"; with no names the result is "D:\".
        windows += (i ? "\\" : "") + *name;
    }
    return windows;
}

} // namespace tarnwick
