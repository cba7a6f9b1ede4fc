#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

// The steps of the operations that change the disk at which a test can make
// the system fail, to exercise failures a test machine cannot produce on
// demand: a disk that fills up part way through a copy, or a file that root
// could still read; and every read the window waits on, which a test can
// slow down or hold to play a share far away or one that stopped answering.
enum class FaultPoint {
    OpenSource,    // opening a file to copy it
    CreateCopy,    // creating the temporary file a copy is written to
    AnonymousFile, // O_TMPFILE (fail with EOPNOTSUPP: not supported here)
    WriteData,     // each block a copy writes
    // Each read of a copy's source (a block, or the look past its end once
    // its bytes are copied), named as WriteData names the copy: any errno
    // makes the source end there, the read giving no byte, as a file on a
    // share that is listed longer than it reads. A hook may also change the
    // source there and go on (0).
    SourceEnds,
    PutInPlace,    // renaming a finished copy or a renamed file into place
    NoReplaceFlag, // renameat2's RENAME_NOREPLACE (fail with EINVAL: flag unsupported)
    ExchangeFlag,  // renameat2's RENAME_EXCHANGE (fail with EINVAL: flag unsupported)
    Remove,        // removing a file or a folder
    MakeFolder,    // creating a folder
    StoreFlags,    // writing the hidden, system and archive flags
    ChangeMode,    // changing the write permission for read-only
    ChangeOwner,   // giving a file's new content the old one's owner and group (EPERM: a user who may not)
    // Every call that reads the disk for the window: a folder's read (each
    // block of names), a status (each stat, lstat or statx, the read of the
    // DOS flags), a drive's readiness and label, opening a file to read it.
    // The name is the whole machine path looked at; a hook may sleep in it
    // or block until released, and an errno fails the call with it.
    Look,
    // Every mebibyte of a file read to be shown (a text read whole, a raw
    // dump, the pages of a map), asked before it is first read: an errno
    // makes that block unreadable, as a bad sector of a disk is. Named by
    // the machine path, "@" and the block's offset (see ReadFaultName).
    ReadData,
};

// Gives the errno to fail with at `point` for the entry named `diskName`
// (its name in its folder), or 0 to go on as normal.
using FaultHook = std::function<int(FaultPoint point, std::string_view diskName)>;

// The errno a test asks for at this step, 0 when no test hook is installed.
int InjectedFault(FaultPoint point, std::string_view diskName);

// The same for the entry `name` of the folder at `folder` (a machine path):
// the hook is given the two joined, which are joined only when a hook is
// installed, so a listing pays nothing per entry otherwise.
int InjectedFault(FaultPoint point, std::string_view folder, std::string_view name);

// The blocks ReadData asks about, and a block's name there.
inline constexpr std::uint64_t ReadFaultBlock = 1 << 20;
std::string ReadFaultName(std::string_view diskPath, std::uint64_t offset);

// The first block of the bytes [offset, offset + length) of the file at
// `diskPath` that a test made unreadable: where the bytes stop being
// readable (`offset` at the least) and the errno, or no errno when all can
// be read. Asks nothing when no hook is installed.
struct ReadFault {
    std::uint64_t At = UINT64_MAX;
    int Code = 0;
};
ReadFault InjectedReadFault(std::string_view diskPath, std::uint64_t offset, std::uint64_t length);

// The hook installed on this thread, so that work this thread hands to
// another can carry it there (the hook must then be safe on that thread).
FaultHook CurrentFaultHook();

// Installs a hook for as long as it lives; for tests only.
class ScopedFaultHook {
public:
    explicit ScopedFaultHook(FaultHook hook);
    ~ScopedFaultHook();
    ScopedFaultHook(const ScopedFaultHook&) = delete;
    ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;

private:
    FaultHook m_previous;
};

// Installs a hook that every thread without a hook of its own sees, for as
// long as it lives: for tests of work on threads the test does not start
// (the hook must be safe on any thread). One at a time.
class ScopedSharedFaultHook {
public:
    explicit ScopedSharedFaultHook(FaultHook hook);
    ~ScopedSharedFaultHook();
    ScopedSharedFaultHook(const ScopedSharedFaultHook&) = delete;
    ScopedSharedFaultHook& operator=(const ScopedSharedFaultHook&) = delete;
};

// Whether the machine path `path` is `folder` or lies below it.
bool PathWithin(std::string_view path, std::string_view folder);

// A hook under which every look at a path within `folder` takes `delay`
// longer, as on a share far away; other points and paths go to `next`.
FaultHook SlowLooks(std::string folder, std::chrono::milliseconds delay, FaultHook next = {});

// Holds every look at a path within a folder until released, as a share
// whose server stopped answering does. The hook keeps the gate's state, so a
// call still held after the gate is gone is let through then, and no thread
// is left waiting on a gate that no longer exists.
class LookGate {
public:
    explicit LookGate(std::string folder);
    ~LookGate();
    LookGate(const LookGate&) = delete;
    LookGate& operator=(const LookGate&) = delete;

    // The hook to install; other points and paths go to `next`.
    FaultHook Hook(FaultHook next = {}) const;
    // Lets every held call and every later one through, failing each with
    // `code` (0: as if the share answered).
    void Release(int code = 0);
    // How many calls are held now.
    int Held() const;
    // Waits until at least `count` calls are held; false after `limit`.
    bool WaitHeld(int count, std::chrono::milliseconds limit) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tarnwick
