#pragma once

#include <functional>
#include <string_view>

namespace tarnwick {

// The steps of the operations that change the disk at which a test can make
// the system fail, to exercise failures a test machine cannot produce on
// demand: a disk that fills up part way through a copy, or a file that root
// could still read.
enum class FaultPoint {
    OpenSource,    // opening a file to copy it
    CreateCopy,    // creating the temporary file a copy is written to
    AnonymousFile, // O_TMPFILE (fail with EOPNOTSUPP: not supported here)
    WriteData,     // each block a copy writes
    PutInPlace,    // renaming a finished copy or a renamed file into place
    NoReplaceFlag, // renameat2's RENAME_NOREPLACE (fail with EINVAL: flag unsupported)
    Remove,        // removing a file or a folder
    MakeFolder,    // creating a folder
    StoreFlags,    // writing the hidden, system and archive flags
    ChangeMode,    // changing the write permission for read-only
    ChangeOwner,   // giving a file's new content the old one's owner and group (EPERM: a user who may not)
};

// Gives the errno to fail with at `point` for the entry named `diskName`
// (its name in its folder), or 0 to go on as normal.
using FaultHook = std::function<int(FaultPoint point, std::string_view diskName)>;

// The errno a test asks for at this step, 0 when no test hook is installed.
int InjectedFault(FaultPoint point, std::string_view diskName);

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

} // namespace tarnwick
