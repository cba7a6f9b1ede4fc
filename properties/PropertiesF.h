#pragma once

#include "fs/FileSystemService.h"
#include "toolkit/WindowToolkit.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick {

// The properties dialog: a file's path, its attributes (read-only, hidden,
// system and archive as check boxes, the others as words), size, type and
// dates. Closing it writes the boxes the user changed back to the file.
// One dialog is created on first use and reused; closing it returns its
// controls to their initial state and lets go of the file.
// What the dialog shows of a file, read from the disk in one go, so that it
// can be read on another thread than the dialog's.
struct FileLook {
    // The failure of reading the attributes, the size or the type; null when none.
    std::exception_ptr Failure;
    int Attributes = 0;
    std::uint64_t Size = 0;
    std::string Type;
    // Unset for a date the file cannot tell.
    std::optional<DateTime> Created;
    std::optional<DateTime> Modified;
    std::optional<DateTime> Accessed;

    static FileLook Read(const File& file);
};

class PropertiesF {
public:
    // Runs `work` (a write to the file) where the disk may take its time,
    // and `failed` on the dialog's thread when it throws. By default both
    // run at once, here.
    using Runner = std::function<void(std::function<void()> work, std::function<void(const std::exception&)> failed)>;

    // `desktop` shows the dialog's failure messages.
    explicit PropertiesF(Desktop& desktop);

    // Fills the dialog for `FileO` and shows it modally; returns once it is closed.
    void Display(std::shared_ptr<File> FileO);
    // As Display, with what was read of the file already (FileLook::Read).
    void Display(std::shared_ptr<File> FileO, const FileLook& look);
    // Where the attributes the user changed are written on close.
    void SetRunner(Runner run) { m_run = std::move(run); }

    // The close handler: writes the changed boxes back, then clears the dialog.
    void Form_Unload();

    tarnwick::Form Form;
    Label FilePath{Form};
    Frame Frame1{Form, "Attributes"};
    CheckBox ROChk{Frame1, "Read Only"};
    CheckBox HiddenChk{Frame1, "Hidden"};
    CheckBox SystemChk{Frame1, "System"};
    CheckBox ArchiveChk{Frame1, "Archive"};
    Label AttributeLbl{Frame1};
    Label Sizelbl{Form, "Size"};
    Label Typelbl{Form, "Type"};
    Label Label1{Form, "Date Created:"};
    Label Label2{Form, "Last Modified:"};
    Label Label3{Form, "Last Accessed:"};
    Label Createdlbl{Form, "Created"};
    Label Modifiedlbl{Form, "Modified"};
    Label Accessedlbl{Form, "Accessed"};

    // The file shown; empty while the dialog is closed.
    std::shared_ptr<File> PropFile;
    // The bits shown only as words (128, 64, 16, 8) and those above 128 that
    // have no meaning here: carried back unchanged on close.
    std::int16_t KeptBits = 0;

private:
    // The box bits (1, 2, 4, 32) the check boxes now hold.
    int BoxBits() const;
    // Returns every control to its state before the first Display.
    void Clear();

    Desktop& m_desktop;
    Runner m_run;
    // The attribute value the dialog was filled from.
    std::int16_t m_shownAttributes = 0;
};

} // namespace tarnwick
