#include "viewer/SaveTarget.h"

#include "common/PlatformError.h"

#include <new>

namespace tarnwick {

DiskStamp SaveTarget::StampOf(const std::string& path)
{
    DiskStamp stamp;
    try {
        const auto file = m_context.Files().GetFile(path);
        stamp.Size = file->Size();
        stamp.Time = file->DateLastModified();
        stamp.Known = true;
    } catch (const PlatformError&) {
    }
    return stamp;
}

void SaveTarget::Take(const std::string& path, const DiskStamp& stamp)
{
    m_path = path;
    m_disk = stamp;
}

void SaveTarget::Restamp()
{
    m_disk = StampOf(m_path);
}

bool SaveTarget::MayWriteOverFile()
{
    // A file that is gone, or is no file now, is left to the save, which
    // says why it fails or writes the file anew.
    const DiskStamp now = StampOf(m_path);
    if (!now.Known || now == m_disk)
        return true;
    const std::string how = ChangedUnder.empty() ? "changed" : ChangedUnder;
    return m_context.Desk.MsgBox("The file " + m_path + " was " + how + " on disk, by another program, since it "
                                 "was shown here.\nSave the text of the viewer over it anyway?",
                                 MsgButtons::YesNo, DefaultTitle)
           == MsgResult::Yes;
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
