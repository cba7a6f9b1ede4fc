/*
 * Builds platform errors whose text names a Windows path, and makes a child's Windows path from a
 * folder's. FailureLog counts the failures of an operation over many entries and keeps the first
 * one's number, description and path; ThrowIfAny then throws that failure with a count of the
 * rest.
 */
#include "fs/TreeFailures.h"

#include "fs/WindowsPath.h"

namespace tarnwick {

PlatformError NamedNumber(int number, const std::string& windowsPath, const std::string& why)
{
    // `why` is appended right after the path, with no separator added.
    return PlatformError(number, ErrorDescription(number) + ": " + windowsPath + why);
}

PlatformError NamedSpecialFile(const std::string& windowsPath)
{
    const PlatformError special = SpecialFileError();
    return PlatformError(special.Number(), special.Description() + ": " + windowsPath);
}

PlatformError NamedError(int code, const std::string& windowsPath, int missing)
{
    return NamedNumber(ErrorFromErrno(code, missing).Number(), windowsPath);
}

void FailureLog::Add(int number, const std::string& windowsPath)
{
    // Only the first failure's details are kept; later ones only raise the count.
    if (m_count++ == 0) {
        m_number = number;
        m_description = ErrorDescription(number);
        m_path = windowsPath;
    }
}

void FailureLog::AddSpecialFile(const std::string& windowsPath)
{
    if (m_count++ == 0) {
        const PlatformError special = SpecialFileError();
        m_number = special.Number();
        m_description = special.Description();
        m_path = windowsPath;
    }
}

void FailureLog::AddErrno(int code, const std::string& windowsPath, int missing)
{
    Add(ErrorFromErrno(code, missing).Number(), windowsPath);
}

void FailureLog::ThrowIfAny() const
{
    if (m_count == 0)
        return;
    std::string more;
    // E.g. three failures throw the first one's number, with " (and 2 more)" after its path.
    if (m_count > 1)
        more = " (and " + std::to_string(m_count - 1) + " more)";
    throw PlatformError(m_number, m_description + ": " + m_path + more);
}

std::string WindowsChildPath(const std::string& windowsFolder, std::string_view diskName)
{
    std::string path = windowsFolder;
    // A backslash is added unless the folder already ends in one: "C:\" gives "C:\name", "C:\Docs"
    // gives "C:\Docs\name", and an empty folder gives "\name".
    if (path.empty() || path.back() != '\\')
        path += '\\';
    // A disk name that has no Windows name is shown as it is on disk.
    const auto windowsName = WindowsNameFromDisk(diskName);
    path += windowsName ? *windowsName : std::string(diskName);
    return path;
}

} // namespace tarnwick
