/*
 * Maps error numbers to their classic descriptions and builds PlatformError values from numbers,
 * from other exceptions and from errno codes. The one-argument constructor takes its words from
 * ErrorDescription, and Text joins those words with the number for messages.
 */
#include "common/PlatformError.h"

#include <cerrno>
#include <new>

namespace tarnwick {

std::string ErrorDescription(int number)
{
    switch (number) {
    case InvalidCall: return "Invalid procedure call or argument";
    case Overflow: return "Overflow";
    case UserInterrupt: return "User interrupt occurred";
    case BadFileName: return "Bad file name or number";
    case FileNotFound: return "File not found";
    case FileAlreadyExists: return "File already exists";
    case DiskFull: return "Disk full";
    case InputPastEndOfFile: return "Input past end of file";
    case PermissionDenied: return "Permission denied";
    case DiskNotReady: return "Disk not ready";
    case PathFileAccessError: return "Path/File access error";
    case PathNotFound: return "Path not found";
    // Any unlisted number, 7 included, gets this generic text, so callers wanting other words must
    // pass their own description.
    default: return "Application-defined or object-defined error";
    }
}

std::string PlatformError::Text() const
{
    return m_description + " (" + std::to_string(m_number) + ")";
}

PlatformError AsPlatformError(const std::exception& failure)
{
    // This check comes before the bad_alloc test, so a PlatformError keeps its own number and
    // description unchanged.
    if (const auto* error = dynamic_cast<const PlatformError*>(&failure))
        return *error;
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return PlatformError(7, "Out of memory");
    // Any other exception keeps its what() text but is reported under number 5.
    return PlatformError(InvalidCall, failure.what());
}

PlatformError::PlatformError(int number)
    : PlatformError(number, ErrorDescription(number))
{
}

// The description goes to runtime_error as well, so what() and Description() give the same words.
PlatformError::PlatformError(int number, std::string description)
    : std::runtime_error(description), m_number(number), m_description(std::move(description))
{
}

PlatformError ErrorFromErrno(int code, int missing)
{
    switch (code) {
    // ENOENT uses the caller's number, so a missing folder can be reported as 76 rather than 53.
    case ENOENT: return PlatformError(missing);
    case ECANCELED: return PlatformError(UserInterrupt);
    case ENOTDIR: return PlatformError(PathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return PlatformError(PermissionDenied);
    case EEXIST:
    case ENOTEMPTY: return PlatformError(FileAlreadyExists);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return PlatformError(DiskFull);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return PlatformError(BadFileName);
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO: return PlatformError(DiskNotReady);
    // Codes not listed above all become 75.
    default: return PlatformError(PathFileAccessError);
    }
}

PlatformError SpecialFileError()
{
    // Number 75 with its own words, so Text reads "Cannot copy a pipe, socket or device (75)".
    return PlatformError(PathFileAccessError, "Cannot copy a pipe, socket or device");
}

} // namespace tarnwick
