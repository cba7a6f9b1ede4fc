#pragma once

#include "fs/FileSystemService.h"
#include "fs/FolderChain.h"

#include <sys/types.h>

#include <memory>
#include <string>

namespace tarnwick {

// File input and output on disk paths, behind the service's Open* calls.

// Opens a regular file; anything else (a pipe, a device) is refused so that a
// byte-by-byte reader can never block on it or read forever.
UniqueFd OpenRegular(const std::string& diskPath, int flags, mode_t mode = 0666);

std::unique_ptr<BinaryFile> OpenBinaryOnDisk(const std::string& diskPath, BinaryAccess access);
std::unique_ptr<TextInput> OpenTextInputOnDisk(const std::string& diskPath);
std::unique_ptr<TextOutput> OpenTextOutputOnDisk(const std::string& diskPath);
// Opens again the new content named `partialName` that a resumable replace
// left beside `diskPath`.
std::unique_ptr<BinaryFile> ResumeReplaceOnDisk(const std::string& diskPath, const std::string& partialName);

} // namespace tarnwick
