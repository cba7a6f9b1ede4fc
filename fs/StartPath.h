#pragma once

#include "fs/DriveTable.h"

#include <string>

namespace tarnwick {

// The Windows path of a folder named on the command line: a Windows path
// ("D:\Photos", "c:/photos") as given, or a path of this machine, relative to
// `currentDir` or absolute, by the drive whose folder holds it most closely.
// A path that no drive holds, or whose names have no Windows form, is
// returned as given, so that opening it fails and names what the user typed.
std::string StartPathFor(const std::string& argument, const DriveTable& drives, const std::string& currentDir);

} // namespace tarnwick
