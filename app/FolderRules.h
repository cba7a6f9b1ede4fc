#pragma once

#include <string>

namespace tarnwick {

// Whether folder names differ by case alone on this machine's file systems.
#ifdef _WIN32
inline constexpr bool FolderNamesIgnoreCase = true;
#else
inline constexpr bool FolderNamesIgnoreCase = false;
#endif

// True when `folder` is the folder `container` itself or lies somewhere below
// it, comparing whole path components: "C:\A\B" lies in "C:\A", "C:\AB" does
// not. Doubled separators, "/" and a trailing "\" make no difference; with
// `ignoreCase` names that differ only in ASCII case count as the same. A path
// that does not start with a drive counts as lying in nothing.
bool FolderLiesWithin(const std::string& folder, const std::string& container, bool ignoreCase);

// True when the answer to Create names one new folder in the current folder:
// not blank, not "." or "..", and holding no "\" or "/" (nor a NUL).
bool IsNewFolderName(const std::string& name);

// A folder's path as the questions name it: without a closing separator,
// except for a drive's root.
std::string ShownFolder(std::string path);

// The path an item named `name` takes in `folder`.
std::string PathIn(const std::string& folder, const std::string& name);

// Fails with 91, as an object the code meant to use is not there.
[[noreturn]] void NoObject();

} // namespace tarnwick
