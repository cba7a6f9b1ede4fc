/*
 * Each read throws a PlatformError with the failure number set for it when that number is nonzero,
 * and otherwise returns the stored field; an unset date throws 75 instead. SetAttributes counts
 * the call before it can fail, records only successful values, and replaces just the read-only,
 * hidden, system and archive bits, keeping the rest of Attrs.
 */
#include "tests/properties/FakeFile.h"

#include "common/PlatformError.h"

namespace tarnwick::test {

namespace {

void FailWith(int number)
{
    if (number != 0)
        throw PlatformError(number);
}

DateTime DateOrFail(const std::optional<DateTime>& date)
{
    if (!date)
        throw PlatformError(PathFileAccessError);
    return *date;
}

} // namespace

std::string FakeFile::Path() const
{
    FailWith(PathFailure);
    return FilePath;
}

std::string FakeFile::Name() const
{
    // With no backslash, rfind gives npos and npos + 1 wraps to 0, so the whole path is taken as
    // the name.
    return FilePath.substr(FilePath.rfind('\\') + 1);
}

void FakeFile::SetName(const std::string& newName)
{
    // Keeps everything up to and including the last backslash; with none the prefix is empty and
    // the path becomes newName alone.
    FilePath = FilePath.substr(0, FilePath.rfind('\\') + 1) + newName;
}

int FakeFile::Attributes() const
{
    FailWith(ReadFailure);
    return Attrs;
}

void FakeFile::SetAttributes(int attributes)
{
    // Counted before the failure check, so WriteCalls includes refused writes while Writes does
    // not.
    ++WriteCalls;
    FailWith(WriteFailure);
    Writes.push_back(attributes);
    constexpr int settable = ReadOnly | Hidden | System | Archive;
    // For example Attrs 129 written with 0 becomes 128: the 128 bit is not settable and stays.
    Attrs = (Attrs & ~settable) | (attributes & settable);
}

std::uint64_t FakeFile::Size() const
{
    FailWith(SizeFailure);
    return Bytes;
}

std::string FakeFile::Type() const
{
    FailWith(TypeFailure);
    return TypeName;
}

DateTime FakeFile::DateCreated() const { return DateOrFail(Created); }
DateTime FakeFile::DateLastModified() const { return DateOrFail(Modified); }
DateTime FakeFile::DateLastAccessed() const { return DateOrFail(Accessed); }

} // namespace tarnwick::test
