#pragma once

#include "fs/FileSystemService.h"
#include "toolkit/WindowToolkit.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {

// The properties dialog: a file's path, its attributes (read-only, hidden,
// system and archive as check boxes, the others as words), size, type and
// dates. Closing it writes the boxes the user changed back to the file.
// One dialog is created on first use and reused; closing it returns its
// controls to their initial state and lets go of the file.
class PropertiesF {
public:
    // `desktop` shows the dialog's failure messages.
    explicit PropertiesF(Desktop& desktop);

    // Fills the dialog for `FileO` and shows it modally; returns once it is closed.
    void Display(std::shared_ptr<File> FileO);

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
    // The attribute value the dialog was filled from.
    std::int16_t m_shownAttributes = 0;
};

} // namespace tarnwick
