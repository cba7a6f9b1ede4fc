#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick {

// The numbers every failure in the program carries, with their classic words.
enum ErrorNumber : int {
    InvalidCall = 5,          // "Invalid procedure call or argument"
    Overflow = 6,             // "Overflow"
    UserInterrupt = 18,       // "User interrupt occurred"
    BadFileName = 52,         // "Bad file name or number"
    FileNotFound = 53,        // "File not found"
    FileAlreadyExists = 58,   // "File already exists"
    DiskFull = 61,            // "Disk full"
    InputPastEndOfFile = 62,  // "Input past end of file"
    PermissionDenied = 70,    // "Permission denied"
    DiskNotReady = 71,        // "Disk not ready"
    PathFileAccessError = 75, // "Path/File access error"
    PathNotFound = 76,        // "Path not found"
};

// The classic description of an error number ("File not found" for 53).
std::string ErrorDescription(int number);

// The one error type of the platform layer: a number and a description.
// Every caller catches it where its failure is handled.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(int number);
    PlatformError(int number, std::string description);

    int Number() const { return m_number; }
    const std::string& Description() const { return m_description; }
    // The failure as every message shows it: the description, then the
    // number in parentheses ("Disk full (61)").
    std::string Text() const;

private:
    int m_number;
    std::string m_description;
};

// Any failure as a number and a description, for the messages: the
// platform's own error as it is, running out of memory as 7, anything else
// as 5 with its own words.
PlatformError AsPlatformError(const std::exception& failure);

// Turns a system error code (errno) into the nearest classic error.
// `missing` is the number used for ENOENT: 53 for a file, 76 for a folder.
PlatformError ErrorFromErrno(int code, int missing = FileNotFound);

// The one failure for a pipe, socket or device met where a file's bytes are
// to be copied: such a file exists, but has no bytes that a copy could keep.
PlatformError SpecialFileError();

} // namespace tarnwick
