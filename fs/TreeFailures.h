#pragma once

#include "common/PlatformError.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// The error for a failure with errno `code` at the file named `windowsPath`:
// "Permission denied: C:\A\b.txt". `missing` is the number for ENOENT.
PlatformError NamedError(int code, const std::string& windowsPath, int missing);
PlatformError NamedNumber(int number, const std::string& windowsPath, const std::string& why = {});
// The failure for a pipe, socket or device met where a file was to be
// copied: SpecialFileError, naming the file.
PlatformError NamedSpecialFile(const std::string& windowsPath);

// Collects what a walk could not do, so it can go on and fail at the end with
// the first failure, named.
class FailureLog {
public:
    void Add(int number, const std::string& windowsPath);
    void AddErrno(int code, const std::string& windowsPath, int missing);
    // A pipe, socket or device that a copy cannot take.
    void AddSpecialFile(const std::string& windowsPath);
    bool Empty() const { return m_count == 0; }
    std::size_t Count() const { return m_count; }
    // Throws the first failure, saying how many more there were.
    void ThrowIfAny() const;

private:
    int m_number = 0;
    std::string m_description;
    std::string m_path;
    std::size_t m_count = 0;
};

// The Windows path of the entry `diskName` in the folder `windowsFolder`.
std::string WindowsChildPath(const std::string& windowsFolder, std::string_view diskName);

} // namespace tarnwick
