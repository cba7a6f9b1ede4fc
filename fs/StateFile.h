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
// leaves one or the other. Creates the folder (private to the user) when
// missing. Returns false when the file could not be written.
bool WriteStateFile(const std::string& path, const std::string& content);

// The content of the file at `path`, or nothing when there is none. Reads
// at most a few megabytes: anything longer is not ours.
std::optional<std::string> ReadStateFile(const std::string& path);

// Removes the file at `path`, if any.
void RemoveStateFile(const std::string& path);

// The state file of one run of the program, beside those of other runs that
// share the folder: "<base>-<id>", held by a lock on "<base>-<id>.lock" for
// as long as the run lasts (the system lets go of it however the run ends),
// so that two programs running at once never share a file, and the next
// run knows the files of runs that have ended.
class StateFileClaim {
public:
    // Claims a fresh file in `folder`, making the folder (private to the
    // user) when missing; null when that cannot be done.
    static std::unique_ptr<StateFileClaim> Claim(const std::string& folder, const std::string& base);
    // Lets go of the lock; the file stays for the next run when it exists,
    // and its lock file goes when it does not.
    ~StateFileClaim();
    StateFileClaim(const StateFileClaim&) = delete;
    StateFileClaim& operator=(const StateFileClaim&) = delete;

    // The path of this run's state file.
    const std::string& Path() const { return m_path; }
    // Takes over the state files of runs that have ended, locking each: their
    // paths. Nothing is removed until Forget.
    std::vector<std::string> TakeOver();
    // Removes the state files taken over, and their locks.
    void Forget();

private:
    StateFileClaim() = default;

    std::string m_folder;
    std::string m_base;
    std::string m_path;
    int m_lock = -1;
    // The runs taken over: each one's state file path and its held lock.
    std::vector<std::pair<std::string, int>> m_taken;
};

} // namespace tarnwick
