#pragma once

#include "fs/FileSystemService.h"
#include "toolkit/Job.h"
#include "toolkit/WindowToolkit.h"
#include "viewer/MappedText.h"
#include "viewer/RawDump.h"
#include "viewer/TextFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <exception>

namespace tarnwick {

// The viewer window: a file as a raw dump (hexadecimal, decimal or text,
// about five kilobytes at a time), as text that may be edited and saved, or
// as a picture fitted to the window. One window, reused for every file; it
// owns its own file-system service. Each page has its file: ViewerRaw.cpp,
// ViewerText.cpp, ViewerMapped.cpp (a big text from its map) and
// ViewerPicture.cpp.
class Viewer {
public:
    // `fileSystem` creates the viewer's service; `desktop` gives the beep and
    // the questions about unsaved edits.
    Viewer(FileSystemFactory fileSystem, Desktop& desktop);

    // The first window of a raw dump, from the file's first byte, in form
    // `LoadMethod` (0 hexadecimal, 1 decimal, 2 text). A `FileSize` of 0
    // becomes 1. The scroll bar spans the bytes the file holds, of any size.
    void LoadRaw(const std::string& FilePath, std::int32_t& FileSize, std::int16_t LoadMethod);
    // The dump of the window that starts after `StartKByte` kilobytes.
    void GetRaw(const std::string& FilePath, std::int32_t StartKByte, std::int32_t FinishKByte,
                std::int16_t LoadMethod);
    // A text file, editable with a Save button when `SaveButton` is -1.
    void LoadTextFile(const std::string& FilePath, std::int16_t& SaveButton);
    // A picture, fitted to the window.
    // Starts reading and decoding the picture at `FilePath` beside the
    // window and returns; the picture shows when its decode ends, unless
    // another load or a close came first.
    void LoadPic(const std::string& FilePath);
    // True while a picture is read and decoded beside the window.
    bool Busy() const { return !m_pictureReads.empty(); }
    // Every load, and closing the window, first asks what to do with unsaved
    // edits of the text shown (Yes, No, Cancel), and does nothing when the
    // user keeps them or saving them fails.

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
    void Form_Unload();

    // True when the editable text shown differs from what was last loaded or saved.
    bool HasUnsavedEdits() const;

    tarnwick::Form Form;
    LongTextBox Text{Form, "Text1"};
    Image Image1{Form};
    ScrollBar RawBar{Form};
    Button TextView{Form, " T   E   X  T ", true};
    Button HexView{Form, " H   E  X ", true};
    Button DecView{Form, " D   E   C  ", true};
    Button SaveBut{Form, "S  A  V  E"};
    Label StartKBLbl{Form, "1"};
    Label ToLbl{Form, "to"};
    Label FinishKBLbl{Form, "50"};
    Label LoadLbl{Form, "Label1"};
    Label Percentlbl{Form, "100%"};
    // Every second while a big text is shown, and at once after a scroll
    // that found the file changed.
    Timer DiskTimer{Form, 1000, false};

    // -1 while a load is in progress; 0 once the viewer is closed.
    std::int16_t Loading = 0;
    std::string RawPath;
    std::int32_t RawSize = 0;
    std::int16_t RawMethod = 0;
    // The file Save writes; set by an editable text load.
    std::string SavePath;

private:
    // The picture read for `path` is decoded (or failed with `failure`):
    // shown fitted to the window, or a beep with nothing of the file before left.
    void ShowPicture(const std::string& path, const std::string& name, const DecodedPicture& decoded,
                     std::exception_ptr failure);
    // The size and time of a file on disk, to notice another program's
    // changes; asks before a save writes over the file at SavePath when it
    // changed since it was read or saved, false when the user keeps it.
    struct DiskStamp {
        bool Known = false;
        std::uint64_t Size = 0;
        DateTime Time{};
        bool operator==(const DiskStamp&) const = default;
    };
    DiskStamp StampOf(const std::string& path);
    bool MayWriteOverFile();
    void ResetControls();
    void ModeClicked(std::int16_t method);
    void ShowRawFailure(const std::string& path, int number, const std::string& description);
    void HideRawControls();
    void ShowTopWindow();
    // Reads the first window of a dump into `dump`, yielding after each
    // group; false when another load began meanwhile.
    bool ReadFirstWindow(BinaryFile& file, std::int16_t method, std::uint64_t generation, std::string& dump,
                         std::uint64_t& position);
    void ShowKilobytes(std::int64_t start, std::int64_t finish);
    // Saves the text; on failure says why and returns false, the edits kept.
    // The one place a save's failure is caught and said.
    bool SaveText();
    // Saves a text read whole; false when the user declined, and throws
    // what failed for SaveText to say.
    bool SaveWholeText();
    // Shows a file from its map (see MappedText).
    void LoadMappedText(const std::string& path, std::int16_t saveButton, std::uint64_t generation,
                        const DiskStamp& stamp);
    // Saves a text shown from its map on a thread of its own, the window
    // kept running; as SaveWholeText.
    bool SaveMappedText();
    // Runs `work` on a thread of its own while the window goes on, locked
    // (Save disabled, the text read only, the hourglass), then `afterward`
    // on the window's thread, still locked, and passes on what they throw.
    void BesideWindow(const std::function<void()>& work, const std::function<void()>& afterward = {});
    // Asks whether a text its encoding cannot hold is to be saved in UTF-8.
    bool MaySaveInUtf8(TextEncoding encoding);
    // Says that the save failed and why ("Disk full (61)"); the edits stay.
    void ShowSaveFailure(const std::string& reason);
    // Shows the saved file anew from its map, the caret where it was.
    void ReadAgainAfterSave();
    // The text shown from a map, or null.
    const MappedText* Mapped() const;
    // What another program did to the file of the big text shown since it
    // was last looked at: "" when nothing that changes what is shown (it may
    // have grown), else "cut short" or "rewritten".
    std::string ChangeOfShownFile();
    // Shows the big text's file again as it is now, near the line of the caret.
    void ShowAgainFromDisk(const std::string& what);
    // Asks about unsaved edits before they leave the viewer; false when
    // they must stay (the user cancelled, or saving them failed).
    bool LetEditsGo(const char* question);
    FileSystemService& Files();

    FileSystemFactory m_factory;
    std::unique_ptr<FileSystemService> m_files;
    Desktop& m_desktop;
    // How the file at SavePath was written, line by line, so Save writes it the same way.
    TextFormat m_saveFormat;
    // Where the dump's bar values lead in the file shown.
    RawBarScale m_rawScale;
    // Counts loads; a load that sees a newer one begun during a yield leaves
    // the window to it.
    std::uint64_t m_generation = 0;
    bool m_reading = false;
    bool m_readAgain = false;
    bool m_saving = false;
    // The file at SavePath as it was before it was read, or when last saved.
    DiskStamp m_disk;
    // The file of the big text shown, and how it was when last looked at.
    std::string m_shownPath;
    DiskStamp m_shown;
    bool m_showingAgain = false;
    // A change found by a scroll, for the timer to show.
    std::string m_pendingChange;
    // What another program did to the file while edits were pending: the
    // edits are kept, and the save question says so.
    std::string m_changedUnder;
    // The pictures being read and decoded, each as a job; a newer load
    // leaves an older one to end on its own, and its picture is dropped.
    std::vector<std::unique_ptr<Job>> m_pictureReads;
};

} // namespace tarnwick
