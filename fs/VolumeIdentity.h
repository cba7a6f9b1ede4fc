#pragma once

#include <string>

namespace tarnwick {

// What tells the volume mounted at the folder `diskPath` (a drive's root)
// from another one that may stand there later, even after a restart: the
// file system's id (derived from its UUID where it has one, else its device
// number) and the folder's inode, so a folder of the same volume bound there
// instead is told apart as well. Empty when the folder cannot be looked at.
std::string VolumeIdentity(const std::string& diskPath);

} // namespace tarnwick
