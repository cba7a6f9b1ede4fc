#pragma once

#include "fs/FileSystemService.h"
#include "viewer/PageContext.h"
#include "viewer/TextFile.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace tarnwick {

// The size and time of a file on disk, to notice another program's changes.
struct DiskStamp {
    bool Known = false;
    std::uint64_t Size = 0;
    DateTime Time{};
    bool operator==(const DiskStamp&) const = default;
};

// The file an editable text is saved to and how it was on disk when read or
// last saved; the questions and the message a save of either text page
// asks and shows, and the lock on the window while a save's step runs
// beside it.
class SaveTarget {
public:
    // Told once a save ended: true when the file was written.
    using Saved = std::function<void(bool saved)>;

    explicit SaveTarget(PageContext& context) : m_context(context) {}

    // The file's stamp now; not Known when it cannot be looked at.
    DiskStamp StampOf(const std::string& path);
    // An editable text of `path` is shown, read when the file was as `stamp` says.
    void Take(const std::string& path, const DiskStamp& stamp);
    // The file was written: its stamp is taken anew.
    void Restamp();
    const std::string& Path() const { return m_path; }
    const DiskStamp& Disk() const { return m_disk; }

    // Asks before a save writes over the file when it changed since it was
    // read or saved; false when the user keeps it.
    bool MayWriteOverFile();
    // Asks whether a text its encoding cannot hold is to be saved in UTF-8.
    bool MaySaveInUtf8(TextEncoding encoding);
    // Says that the save failed and why ("Disk full (61)"); the edits stay.
    void ShowFailure(const std::string& reason);
    // Says why the save failed from what a step of it threw.
    void ShowFailure(std::exception_ptr failure);

    // While a step of a save runs beside the window: Save disabled, the text
    // read only, the hourglass. Unlock gives the window back as it was.
    void Lock();
    void Unlock();
    // Runs one step of a save as a job, the window locked while it runs:
    // `then` follows on the window's thread when it succeeded; a failure is
    // said and the save ends unsaved.
    void RunStep(std::function<void()> work, std::function<void()> then, Saved saved);

    // What another program did to the file while edits were pending: the
    // edits are kept, and the save question says so.
    std::string ChangedUnder;

private:
    PageContext& m_context;
    std::string m_path;
    DiskStamp m_disk;
    bool m_wasLocked = false;
    int m_pointer = 0;
};

} // namespace tarnwick
