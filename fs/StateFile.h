#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// Small files of the program's own state (the copy queue), kept in the
// user's state folder: $XDG_STATE_HOME/tarnwick, or ~/.local/state/tarnwick.

// The machine path of the state folder, or empty when the user has no home
// to keep it in.
std::string StateFolderPath();

// Writes `content` as the whole of the file at `path` in one step: the old
// content stays until the new one is complete, so a crash at any moment
// leaves one or the other. The file and its folder reach the disk before it
// returns, so the content outlasts a failure of the machine. Creates the
// folder (private to the user) when missing. Returns 0, or the errno of
// what failed.
int WriteStateFile(const std::string& path, const std::string& content);

// The content of the file at `path`, or nothing when there is none or it is
// not a regular file that can be read whole (at most a gigabyte).
std::optional<std::string> ReadStateFile(const std::string& path);

// True when there is an entry at `path` (not followed, should it be a link).
bool StateFileExists(const std::string& path);

// Renames the file at `path` beside itself under a name that says it could
// not be read ("<path>.unreadable", or with a number after when that is
// taken), never replacing anything. Returns the new path, or empty when it
// could not be renamed.
std::string KeepAsUnreadable(const std::string& path);

// Removes the file at `path`, if any, and syncs its folder, so that the file
// stays gone after a failure of the machine.
void RemoveStateFile(const std::string& path);

// The state file of one run of the program, beside those of other runs that
// share the folder: "<base>-<id>", held by a lock on "<base>-<id>.lock" for
// as long as the run lasts (the system lets go of it however the run ends),
// so that two programs running at once never share a file, and the next
// run knows the files of runs that have ended.
class StateFileClaim {
public:
    // Claims a fresh file in `folder`, making the folder (private to the
    // user) when missing; null when that cannot be done, with the errno of
    // what failed in `error` when given.
    static std::unique_ptr<StateFileClaim> Claim(const std::string& folder, const std::string& base,
                                                 int* error = nullptr);
    // Lets go of the lock; the file stays for the next run when it exists,
    // and its lock file goes when it does not.
    ~StateFileClaim();
    StateFileClaim(const StateFileClaim&) = delete;
    StateFileClaim& operator=(const StateFileClaim&) = delete;

    // The path of this run's state file.
    const std::string& Path() const { return m_path; }
    // Takes over the state files of runs that have ended, locking each: their
    // paths. A state file whose lock file is gone is taken over too (its
    // lock made afresh). Nothing is removed until Forget.
    std::vector<std::string> TakeOver();
    // Removes the state files taken over, and their locks; a file that is
    // still there under its own name after `Keep` stays, without its lock,
    // so that the next run takes it over again.
    void Forget();
    void Keep(const std::string& path);

private:
    StateFileClaim() = default;

    std::string m_folder;
    std::string m_base;
    std::string m_path;
    int m_lock = -1;
    // The runs taken over: each one's state file path and its held lock.
    std::vector<std::pair<std::string, int>> m_taken;
    std::vector<std::string> m_kept;
};

} // namespace tarnwick
