#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

class OperationWatch;
class UniqueFd;

// The steps every writer of the service shares, each written once: writing a
// whole buffer, copying a range of one file into another (keeping holes),
// taking a fresh temporary name, and putting a finished file in place.

// Writes all of `size` bytes at `offset`; returns 0 or an errno.
int WriteAll(int fd, const char* data, std::size_t size, off_t offset);

// A fresh name for a temporary entry beside a file that it is to replace; at
// most a few dozen bytes, whatever that file's name.
std::string TemporaryName();

// Tries fresh temporary names with `attempt` (given the name, returning 0 or
// an errno) until one is not taken; returns 0 with `name` set, or the errno.
template <typename Attempt>
int WithTemporaryName(std::string& name, Attempt&& attempt)
{
    constexpr int Attempts = 100;
    int code = 0;
    for (int tried = 0; tried < Attempts; ++tried) {
        name = TemporaryName();
        code = attempt(name.c_str());
        if (code != EEXIST)
            break;
    }
    if (code != 0)
        name.clear();
    return code;
}

// What copies into one destination have learnt: which pairs of file systems
// refused a reflink or the kernel's copy, so that no later file asks again,
// and the one buffer used where bytes pass through the program.
class CopyMemory {
public:
    CopyMemory();
    ~CopyMemory();
    CopyMemory(const CopyMemory&) = delete;
    CopyMemory& operator=(const CopyMemory&) = delete;

    // Reports the bytes copied to `watch` and stops (ECANCELED) between
    // blocks of 1 MiB once it is cancelled; none (the default) copies in
    // the largest steps the system takes.
    void Watch(OperationWatch* watch) { m_watch = watch; }

    // Copies the whole of `in` (described by `source`; a size of 0 means
    // unknown: read to its end) into the empty file `out` on the device
    // `targetDevice`: a reflink where the file systems share blocks, else the
    // data runs alone, so holes stay holes. `copied` gets how many bytes the
    // copy took, which is fewer than the size where `in` ended sooner (see
    // CopiedAsOpened). `faultName` names the file for the fault seam.
    // Returns 0 or an errno.
    int CopyWhole(int in, int out, const struct stat& source, dev_t targetDevice, std::string_view faultName,
                  std::uint64_t& copied);

    // Copies `count` bytes at `from` in `in` to `to` in `out`; `done` gets
    // how many there were (fewer at the end of `in`). A hole of `in` stays a
    // hole where `out` has nothing yet, and reads as zeros in `out` where it
    // had bytes. Returns 0 or an errno.
    int CopyRange(int in, int out, std::uint64_t from, std::uint64_t to, std::uint64_t count,
                  std::uint64_t& done, std::string_view faultName = {});

private:
    using DevicePair = std::pair<dev_t, dev_t>;
    int CopyData(int in, int out, std::uint64_t from, std::uint64_t to, std::uint64_t count,
                 std::uint64_t& done, const DevicePair& devices, std::string_view faultName);
    int ReadAndWrite(int in, int out, std::uint64_t from, std::uint64_t to, std::uint64_t count,
                     std::uint64_t& done, std::string_view faultName);
    static bool Knows(const std::vector<DevicePair>& list, const DevicePair& devices);
    bool Stopped() const;
    void Copied(std::uint64_t bytes);

    std::vector<DevicePair> m_noReflink;
    std::vector<DevicePair> m_noKernelCopy;
    std::unique_ptr<char[]> m_buffer;
    OperationWatch* m_watch = nullptr;
};

// Whether `in` has nothing to read at `offset`: 0 when it ends there,
// EOVERFLOW when a byte is there, or the errno of the read. `faultName`
// names the file for the fault seam (SourceEnds).
int EndsAt(int in, std::uint64_t offset, std::string_view faultName);

// Whether a copy that took `copied` bytes of the file open as `in`, which
// `opened` described when it was opened, took it whole and as it was then:
// as many bytes as it had, nothing more to read after them (a share may
// list a file shorter or longer than it reads), and its size and
// modification time unchanged. A file whose size the system does not know
// (0, as most under /proc) may give any number of bytes while it still says
// 0. Returns 0, EOVERFLOW when the file was not copied as it was, or the
// errno of the look.
int CopiedAsOpened(int in, const struct stat& opened, std::uint64_t copied, std::string_view faultName);

// Creates the file a new content is written to in `folder`, readable and
// writable. Where the file system allows, it has no name until it is put in
// place (O_TMPFILE), so even a write cut short by a crash leaves nothing
// behind, and `temporary` stays empty; elsewhere, or when `named`, it is a
// named temporary file. Returns the descriptor, or -1 with errno set.
int CreateTemporary(int folder, std::string& temporary, mode_t mode, std::string_view forName, bool named = false);

// Gives the file open as `fd`, made without a name by CreateTemporary, a
// fresh temporary name in `folder` (set in `temporary`); never replaces
// anything. Returns 0 or an errno.
int NameTemporary(int fd, int folder, std::string& temporary);

// True for a name TemporaryName could have given, and nothing else.
bool IsTemporaryName(std::string_view name);

// Puts the finished file open as `file` (named `temporary` in `folder`, or
// without a name) in place of `name`, closing it first, since some file
// systems report a full disk only then. With `replace`, an entry of that
// name is replaced; without, an existing one is a clash (EEXIST) and nothing
// is replaced. `temporary` is cleared once it no longer names a leftover.
// Returns 0 or an errno.
int PutInPlace(UniqueFd& file, int folder, std::string& temporary, const std::string& name, bool replace);

// Renames without ever replacing an existing entry (renameat2 with
// RENAME_NOREPLACE; on file systems without the flag, a hard link and an
// unlink, or a check and a rename). A new name that reaches the same file
// (a change of letter case on a volume that ignores case) goes through a
// temporary name. Returns 0 or an errno (EEXIST for a clash).
int RenameNoReplace(int folder, const char* from, const char* to);

// Removes a temporary entry unless dismissed; an anonymous one (empty name)
// goes with its descriptor.
class TemporaryGuard {
public:
    TemporaryGuard(int folder, const std::string& name) : m_folder(folder), m_name(&name) {}
    ~TemporaryGuard();
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
    void Dismiss() { m_name = nullptr; }

private:
    int m_folder;
    const std::string* m_name;
};

} // namespace tarnwick
