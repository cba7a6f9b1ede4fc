#pragma once

#include "toolkit/WindowToolkit.h"

namespace tarnwick {

// The viewer window's form and controls, in their places; shared by the
// pages that show a file in them. The viewer owns them for its life.
class ViewerControls {
public:
    ViewerControls();
    ViewerControls(const ViewerControls&) = delete;
    ViewerControls& operator=(const ViewerControls&) = delete;

    // The controls as the window first shows them; closing the viewer returns to this.
    void ResetControls();
    // Hides the raw dump's buttons, bar and labels (for a text or a picture).
    void HideRawControls();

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
};

} // namespace tarnwick
