#pragma once

#include "fs/FileSystemService.h"
#include "toolkit/WindowToolkit.h"
#include "viewer/BigTextPage.h"
#include "viewer/PageContext.h"
#include "viewer/PicturePage.h"
#include "viewer/RawPage.h"
#include "viewer/SaveTarget.h"
#include "viewer/TextPage.h"
#include "viewer/ViewerControls.h"
#include "viewer/ViewerJobs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarnwick {

// The viewer window: a file as a raw dump (hexadecimal, decimal or text,
// about five kilobytes at a time), as text that may be edited and saved, or
// as a picture fitted to the window. One window, reused for every file; it
// owns its own file-system service and a page for each way it shows a file
// (RawPage, TextPage, BigTextPage for a text too big to read whole,
// PicturePage). Loads and saves run as jobs beside the window; each handler
// starts its work and returns, and what follows runs in the job's completion.
class Viewer : public ViewerControls {
public:
    // `fileSystem` creates the viewer's service; `desktop` gives the beep and
    // the questions about unsaved edits.
    Viewer(FileSystemFactory fileSystem, Desktop& desktop);
    ~Viewer();

    // The first window of a raw dump, from the file's first byte, in form
    // `LoadMethod` (0 hexadecimal, 1 decimal, 2 text). A `FileSize` of 0
    // becomes 1. The scroll bar spans the bytes the file holds, of any size.
    void LoadRaw(const std::string& FilePath, std::int32_t& FileSize, std::int16_t LoadMethod);
    // The dump of the window that starts after `StartKByte` kilobytes.
    void GetRaw(const std::string& FilePath, std::int32_t StartKByte, std::int32_t FinishKByte,
                std::int16_t LoadMethod);
    // A text file, editable with a Save button when `SaveButton` is -1.
    void LoadTextFile(const std::string& FilePath, std::int16_t& SaveButton);
    // Starts reading and decoding the picture at `FilePath` beside the
    // window and returns; the picture shows fitted to the window when its
    // decode ends, unless another load or a close came first.
    void LoadPic(const std::string& FilePath);
    // Every load, and closing the window, first asks what to do with unsaved
    // edits of the text shown (Yes, No, Cancel), and does nothing when the
    // user keeps them or saving them fails; after Yes it goes on once the
    // save has written the file.

    void HexView_Click();
    void DecView_Click();
    void TextView_Click();
    void RawBar_Change();
    void SaveBut_Click();
    // Looks whether the file of a big text shown was cut short or rewritten
    // by another program, and shows it again as it is now.
    void DiskTimer_Timer();
    void Text_Scrolled();
    void Form_QueryUnload(bool& cancel);
    // As above for a window that closes the viewer with it: after Yes and a
    // save that wrote the file, `closeAgain` closes that window.
    void Form_QueryUnload(bool& cancel, std::function<void()> closeAgain);
    void Form_Unload();

    // True when the editable text shown differs from what was last loaded or saved.
    bool HasUnsavedEdits() const;
    // True while a load or a save runs beside the window.
    bool Busy() const { return m_jobs.Busy(); }

    // -1 while a load is in progress; 0 once the viewer is closed.
    std::int16_t Loading() const { return m_context.Loading; }
    // The file of the raw dump, the size given to LoadRaw, and its form.
    const std::string& RawPath() const { return m_raw.Path(); }
    std::int32_t RawSize() const { return m_raw.Size(); }
    std::int16_t RawMethod() const { return m_raw.Method(); }
    // The file Save writes; set by an editable text load.
    const std::string& SavePath() const { return m_target.Path(); }

private:
    FileSystemService& Files();
    void ModeClicked(std::int16_t method);
    // Asks about unsaved edits before they leave the viewer: true when they
    // may go now. After Yes the save starts, and `afterSave` runs once it
    // wrote the file; false meanwhile, and when the edits must stay.
    bool LetEditsGo(const char* when, std::function<void()> afterSave);
    // Saves the text shown, after asking when another program changed the
    // file; `saved` is told how it ended.
    void SaveText(SaveTarget::Saved saved);
    // The edits stay: the focus goes back to them.
    void KeepEdits();

    FileSystemFactory m_factory;
    std::unique_ptr<FileSystemService> m_files;
    PageContext m_context;
    SaveTarget m_target{m_context};
    RawPage m_raw{m_context};
    PicturePage m_picture{m_context};
    BigTextPage m_big{m_context, m_target};
    TextPage m_text{m_context, m_target, m_big};
    // Last, so that it goes first: every job is stopped and joined before
    // the pages and the service its completion would reach.
    ViewerJobs m_jobs;
};

} // namespace tarnwick
