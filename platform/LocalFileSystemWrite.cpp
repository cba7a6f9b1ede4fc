/*
 * Puts the disk-changing operations of LocalFile, LocalFolder and LocalFileSystem in one place.
 * Each of them throws InvalidCall before doing anything, so callers get a PlatformError instead of
 * a change on disk.
 */
#include "LocalFileSystem.h"

#include "PlatformError.h"

namespace tarnwick {

// The operations that change the disk.

void LocalFile::SetName(const std::string&) { throw PlatformError(InvalidCall); }
void LocalFile::SetAttributes(int) { throw PlatformError(InvalidCall); }
void LocalFolder::SetName(const std::string&) { throw PlatformError(InvalidCall); }

void LocalFileSystem::CopyFile(const std::string&, const std::string&, bool) { throw PlatformError(InvalidCall); }
void LocalFileSystem::CopyFolder(const std::string&, const std::string&, bool) { throw PlatformError(InvalidCall); }
void LocalFileSystem::DeleteFile(const std::string&, bool) { throw PlatformError(InvalidCall); }
void LocalFileSystem::DeleteFolder(const std::string&, bool) { throw PlatformError(InvalidCall); }
std::shared_ptr<Folder> LocalFileSystem::CreateFolder(const std::string&) { throw PlatformError(InvalidCall); }

} // namespace tarnwick
