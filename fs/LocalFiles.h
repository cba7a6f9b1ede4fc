#pragma once

#include "fs/FileSystemService.h"

#include <memory>
#include <string>

namespace tarnwick {

// File input and output on disk paths, behind the service's Open* calls.

std::unique_ptr<BinaryFile> OpenBinaryOnDisk(const std::string& diskPath, BinaryAccess access);
std::unique_ptr<TextInput> OpenTextInputOnDisk(const std::string& diskPath);
std::unique_ptr<TextOutput> OpenTextOutputOnDisk(const std::string& diskPath);

} // namespace tarnwick
