#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// Small files of the program's own state (the copy queue), kept in the
// user's state folder: $XDG_STATE_HOME/tarnwick, or ~/.local/state/tarnwick.

// The machine path of the state file `name`, or empty when the user has no
// home to keep it in.
std::string StateFilePath(const std::string& name);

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

} // namespace tarnwick
