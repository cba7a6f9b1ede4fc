#pragma once

#include "fs/FileSystemService.h"
#include "viewer/PageContext.h"
#include "viewer/TextFile.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace tarnwick {

// The file a text was read from or saved to, as it was then (see FileStamp).
using DiskStamp = FileStamp;

// The file an editable text is saved to and how it was on disk when read or
// last saved; the save's look at the file and its commit, both beside the
// window, bound to that very file; the questions and the message a save of
// either text page asks and shows, and the lock on the window while a
// save's step runs beside it.
class SaveTarget {
public:
    // Told once a save ended: true when the file was written.
    using Saved = std::function<void(bool saved)>;
    // Work of a save beside the window: "" to go on, else why the save
    // cannot (said as its failure).
    using Check = std::function<std::string()>;
    // Goes on with a save, its output bound to the file it may write.
    using Go = std::function<void(std::shared_ptr<TextOutput> output)>;

    explicit SaveTarget(PageContext& context) : m_context(context) {}

    // The file's stamp now; not Known when it cannot be looked at.
    DiskStamp StampOf(const std::string& path);
    // An editable text of `path` is shown, read when the file was as `stamp` says.
    void Take(const std::string& path, const DiskStamp& stamp);
    const std::string& Path() const { return m_path; }
    const DiskStamp& Disk() const { return m_disk; }
    // The file the save under way may write: as read or last saved, or as
    // it was when the user agreed to save over another program's change.
    const DiskStamp& Bound() const { return m_bound; }

    // Starts a save: its output is bound to the file as read or last saved
    // and the file is looked at beside the window. One that another program
    // changed is asked about (Yes binds the save to it as it is now), one a
    // link put at its name leads to is refused with a message; otherwise
    // `go` follows with the output. A save that ends early tells `saved`.
    void Begin(Go go, Saved saved);
    // Runs `write` (the content written to `output`) beside the window and
    // puts the content in place, where the name still leads to the file
    // bound to. A file another program changed in the meantime stays and is
    // asked about again, `again` (when given) running before the next
    // commit in place of `write`; a link put at its name is refused. Once
    // the content is in place the file is stamped anew and `then` follows
    // with how it was put there.
    void Commit(std::shared_ptr<TextOutput> output, Check write, Check again, std::function<void(Committed)> then,
                Saved saved);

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
    // Whether the save may go on to the file `found` at the name, asking
    // first when another program changed it (Yes binds the save to it).
    bool MayWriteOver(const DiskStamp& found);
    void CommitAttempt(std::shared_ptr<TextOutput> output, Check write, Check again,
                       std::function<void(Committed)> then, Saved saved, int unchangedAgain);

    PageContext& m_context;
    std::string m_path;
    DiskStamp m_disk;
    DiskStamp m_bound;
    bool m_wasLocked = false;
    int m_pointer = 0;
};

} // namespace tarnwick
