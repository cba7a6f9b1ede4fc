#pragma once

#include "fs/OperationWatch.h"

#include <cstdint>
#include <string>
#include <thread>

namespace tarnwick {

class CopySession;
class FailureLog;
class FolderChain;

// Whole-tree walks for copying and removing folders. Failures are logged and
// the walk goes on, so the caller can fail at the end naming the first.

// Makes the folder `name` in the folder open as `parent` for a copy, or
// takes the folder already there (a merge); `created` tells which. Returns 0,
// EEXIST when something other than a folder holds the name, or the errno.
int MakeFolderForCopy(int parent, const std::string& name, bool& created);

// Copies the contents of the folder open as `from` into the one open as
// `to`, merging with what is there; links are copied as links, and the
// names of one file (hard links) stay names of one copy. Failures are logged
// (naming the source) and the copy goes on. Once the session's watch is
// cancelled it stops before the next entry, logging 18.
void CopyFolderContents(FolderChain& from, FolderChain& to, std::string& fromPath, std::string& toPath,
                        bool overwrite, CopySession& session, FailureLog& failures);

// Gives the folder open as `to` the permissions, times, extended attributes,
// stored flags and, for root, owner and group of the one open as `from`.
void CopyFolderMetadata(int from, int to);

// Removes everything in the folder open as `chain`, logging what it cannot
// remove and going on. With `force` off, read-only files stay (70). It never
// enters a mount below the folder, another volume or a bind mount of a
// folder of the same volume, and reports its mount point (5). With a watch,
// each entry removed is counted, and once it is cancelled the walk stops
// before the next entry, logging 18.
void RemoveFolderContents(FolderChain& chain, std::string& windowsPath, bool force, FailureLog& failures,
                          OperationWatch* watch = nullptr);

// The bytes of the regular files below the folder open as `chain`, links
// not followed, as a folder copy goes: a copy's total for its progress.
// Stops early, with what it has counted, once `watch` is cancelled.
std::uint64_t BytesBelow(FolderChain& chain, const OperationWatch& watch);

// Counts the bytes below the folder open as `folder` (see BytesBelow) on a
// thread of its own while a copy runs beside it, and gives `watch` the total
// once it is known; the copy never waits for the count until it is done.
// Dropped (the copy failed, or was stopped), it stops the count where it is.
class CountBeside {
public:
    CountBeside(int folder, OperationWatch& watch);
    ~CountBeside();
    // The copy is done: the count ends too, so the total stands, unless the
    // user stopped the operation.
    void Finish();
    CountBeside(const CountBeside&) = delete;
    CountBeside& operator=(const CountBeside&) = delete;

private:
    OperationWatch m_stop;
    const OperationWatch& m_watch;
    std::thread m_thread;
};

} // namespace tarnwick
