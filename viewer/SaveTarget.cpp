#include "viewer/SaveTarget.h"

#include "common/PlatformError.h"

#include <new>
#include <utility>

namespace tarnwick {

namespace {

// How often a commit goes again by itself when the file it found is the one
// bound to after all (another program's change undone, or the name led
// there another way at the first look), before the save gives up.
constexpr int CommitsAgain = 3;

} // namespace

DiskStamp SaveTarget::StampOf(const std::string& path)
{
    try {
        return m_context.Files().StampOf(path);
    } catch (const PlatformError&) {
        return {};
    }
}

void SaveTarget::Take(const std::string& path, const DiskStamp& stamp)
{
    m_path = path;
    m_disk = stamp;
    m_bound = stamp;
}

void SaveTarget::Begin(Go go, Saved saved)
{
    std::shared_ptr<TextOutput> output;
    try {
        output = m_context.Files().OpenTextOutput(m_path);
    } catch (...) {
        ShowFailure(std::current_exception());
        saved(false);
        return;
    }
    m_bound = m_disk;
    output->BindTo(m_bound);
    auto found = std::make_shared<DiskStamp>();
    RunStep(
        [output, found] {
            // A name that cannot be looked at is left to the commit, which
            // looks again and says why it fails.
            try {
                *found = output->Look();
            } catch (const PlatformError&) {
            }
        },
        [this, output, found, go = std::move(go), saved] {
            if (!MayWriteOver(*found)) {
                saved(false);
                return;
            }
            output->BindTo(m_bound);
            go(output);
        },
        saved);
}

void SaveTarget::Commit(std::shared_ptr<TextOutput> output, Check write, Check again,
                        std::function<void(Committed)> then, Saved saved)
{
    CommitAttempt(std::move(output), std::move(write), std::move(again), std::move(then), std::move(saved), 0);
}

void SaveTarget::CommitAttempt(std::shared_ptr<TextOutput> output, Check write, Check again,
                               std::function<void(Committed)> then, Saved saved, int unchangedAgain)
{
    auto how = std::make_shared<Committed>(Committed::NotYet);
    auto refused = std::make_shared<std::string>();
    RunStep(
        [output, write, how, refused] {
            if (write)
                *refused = write();
            if (refused->empty())
                *how = output->CommitTelling(true);
        },
        [this, output, again, then, saved, how, refused, unchangedAgain] {
            if (!refused->empty()) {
                ShowFailure(*refused);
                saved(false);
                return;
            }
            const DiskStamp found = output->Found();
            if (*how != Committed::Changed) {
                // The file as the commit left it, from what it found beside
                // the window; a service that cannot tell is asked here.
                m_disk = found.Known ? found : StampOf(m_path);
                m_bound = m_disk;
                then(*how);
                return;
            }
            // Another program changed the file, or put another at its name,
            // after the first look: nothing was written, and the user is asked again.
            const FileChange change = ChangeBetween(m_bound, found);
            int repeated = 0;
            if (change == FileChange::None || change == FileChange::Gone) {
                repeated = unchangedAgain + 1;
                if (repeated > CommitsAgain) {
                    ShowFailure("another program kept changing it during the save");
                    saved(false);
                    return;
                }
            } else if (!MayWriteOver(found)) {
                saved(false);
                return;
            }
            output->BindTo(m_bound);
            CommitAttempt(output, again, again, then, saved, repeated);
        },
        saved);
}

bool SaveTarget::MayWriteOver(const DiskStamp& found)
{
    const FileChange change = ChangeBetween(m_bound, found);
    // A file that is gone, or is no file now, is left to the save, which
    // says why it fails or writes the file anew, replacing nothing.
    if (change == FileChange::None || change == FileChange::Gone)
        return true;
    if (change == FileChange::Moved) {
        // Never followed: the text would land in a file the user did not open.
        const std::string link = NewLinkTarget(m_bound, found);
        ShowFailure(link.empty() ? "another program moved it, or the folder it is in, so that its name now leads "
                                   "to another file, which the save does not write"
                                 : "another program put a symbolic link to " + link +
                                       " in its place, and the save does not follow it there");
        return false;
    }
    std::string how = ChangedUnder;
    if (how.empty())
        how = change == FileChange::Replaced ? "replaced" : "changed";
    if (m_context.Desk.MsgBox("The file " + m_path + " was " + how + " on disk, by another program, since it "
                              "was shown here.\nSave the text of the viewer over it anyway?",
                              MsgButtons::YesNo, DefaultTitle)
        != MsgResult::Yes)
        return false;
    m_bound = found;
    return true;
}

bool SaveTarget::MaySaveInUtf8(TextEncoding encoding)
{
    const std::string question = "The text now holds characters that " + EncodingName(encoding) +
                                 ", the encoding of " + m_path + ", cannot hold.\nSave the file in " +
                                 EncodingName(TextEncoding::Utf8) + " instead?";
    return m_context.Desk.MsgBox(question, MsgButtons::YesNo, DefaultTitle) == MsgResult::Yes;
}

void SaveTarget::ShowFailure(const std::string& reason)
{
    m_context.Desk.MsgBox("The file " + m_path + " couldn't be saved: " + reason +
                              ".\nThe text stays in the viewer, unsaved.",
                          MsgButtons::OkOnly, DefaultTitle);
}

void SaveTarget::ShowFailure(std::exception_ptr failure)
{
    // One place says why any save failed; the edits stay in the viewer.
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& error) {
        ShowFailure(error.Text());
    } catch (const std::bad_alloc&) {
        ShowFailure("Out of memory (7)");
    } catch (const std::exception& error) {
        ShowFailure(error.what());
    }
}

void SaveTarget::Lock()
{
    ViewerControls& ui = m_context.Ui;
    m_wasLocked = ui.Text.Locked();
    ui.Text.SetLocked(true);
    ui.SaveBut.SetEnabled(false);
    m_pointer = ui.Form.MousePointer();
    ui.Form.SetMousePointer(Hourglass);
}

void SaveTarget::RunStep(std::function<void()> work, std::function<void()> then, Saved saved)
{
    Lock();
    m_context.Jobs.Start(ViewerJobs::Kind::Save, std::move(work),
                         [this, then = std::move(then), saved = std::move(saved)](std::exception_ptr failure) {
                             Unlock();
                             if (failure) {
                                 ShowFailure(failure);
                                 saved(false);
                                 return;
                             }
                             then();
                         });
}

void SaveTarget::Unlock()
{
    ViewerControls& ui = m_context.Ui;
    ui.Form.SetMousePointer(m_pointer);
    ui.SaveBut.SetEnabled(true);
    ui.Text.SetLocked(m_wasLocked);
}

} // namespace tarnwick
