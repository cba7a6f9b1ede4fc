/*
 * Holds the path and name rules for folders: FolderLiesWithin parses both paths and compares drive
 * and leading components; the rest vet a new name, trim a shown path and join a name to a folder.
 */
#include "app/FolderRules.h"

#include "common/PlatformError.h"
#include "fs/WindowsPath.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace tarnwick {

namespace {

bool SameName(const std::string& a, const std::string& b, bool ignoreCase)
{
    if (!ignoreCase)
        return a == b;
    // The four-iterator form of std::equal gives false when the lengths differ, so "Ab" never
    // matches "AbC".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

} // namespace

bool FolderLiesWithin(const std::string& folder, const std::string& container, bool ignoreCase)
{
    WindowsPath inner;
    WindowsPath outer;
    try {
        inner = ParseWindowsPath(folder);
        outer = ParseWindowsPath(container);
    } catch (const std::exception&) {
        return false;
    }
    // "C:\A\B" gives names {A,B} and "C:\A" gives {A}, so only the first name is compared.
    if (inner.Drive != outer.Drive || inner.Names.size() < outer.Names.size())
        return false;
    for (std::size_t i = 0; i < outer.Names.size(); ++i)
        if (!SameName(inner.Names[i], outer.Names[i], ignoreCase))
            return false;
    return true;
}

bool IsNewFolderName(const std::string& name)
{
    const bool blank = std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); });
    if (blank)
        return false;
    return IsValidName(name);
}

std::string ShownFolder(std::string path)
{
    // Keeping at least three characters leaves a root such as "C:\" whole, while "C:\A\\" becomes
    // "C:\A".
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

std::string PathIn(const std::string& folder, const std::string& name)
{
    const std::string shown = ShownFolder(folder);
    // Only a drive root still ends in "\", so "C:\" and "x" join as "C:\x" with no doubled
    // separator.
    return shown + (shown.back() == '\\' ? "" : "\\") + name;
}

void NoObject()
{
    throw PlatformError(91, "Object variable or With block variable not set");
}

} // namespace tarnwick
