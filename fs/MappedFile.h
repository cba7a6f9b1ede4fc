#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

// A file's bytes mapped read-only into memory, as they were when it was
// opened: pages are read from disk as they are touched, and dropped again
// on request, so a file of gigabytes costs the program only the pages in use.
class MappedFile {
public:
    virtual ~MappedFile() = default;

    // The bytes, as many as the file held when it was mapped.
    virtual std::string_view Bytes() const = 0;
    // Lets the pages of a range go once they were read; touching them again
    // reads them again. Safe from any thread.
    virtual void Release(std::uint64_t offset, std::uint64_t length) const = 0;
    // Tells the system the bytes will be read front to back.
    virtual void ReadsInOrder(bool inOrder) const = 0;
    // False once the file was cut shorter on disk than what is mapped: the
    // bytes past its new end can no longer be read, and read as zeros.
    virtual bool Intact() const = 0;
    // True once a page of the map could not be read (the file cut short, a
    // bad sector, a share's error) and reads as zeros: the bytes there are
    // not the file's. With Intact still true, it was not a file cut short.
    virtual bool Faulted() const { return false; }
    // Where the first page found unreadable starts in the file (the lowest
    // of those found so far), or UINT64_MAX; and how many pages were.
    virtual std::uint64_t FaultedAt() const { return UINT64_MAX; }
    virtual std::uint64_t FaultedPages() const { return 0; }
};

// Maps the file at `diskPath` (a path of this machine). Throws a
// PlatformError when it cannot be opened or is not a regular file.
std::unique_ptr<MappedFile> MapFileOnDisk(const std::string& diskPath);

} // namespace tarnwick
