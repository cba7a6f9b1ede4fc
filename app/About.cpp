/*
 * Builds the About box in its constructor: a fixed, centred tool window on black with the logo
 * stretched at its left and three transparent blue labels beside it. Every click on the form, the
 * logo or any label goes to Form_Click, which closes the form.
 */
#include "app/About.h"

namespace tarnwick {

About::About()
{
    Form.SetCaption("About Tarnwick");
    Form.SetBorder(BorderStyle::FixedToolWindow);
    Form.SetShowInTaskbar(false);
    Form.SetKeyPreview(true);
    Form.SetBackColor(Black);
    Form.Move(0, 0, 4380, 1545);
    Form.CentreOnScreen();

    Logo.SetStretch(true);
    Logo.Move(-120, 0, 1050, 1500);
    Logo.SetPicture(AboutPicture());

    const Colour blue = Rgb(0, 0, 255);
    ProductLbl.Move(1080, 0, 3240, 435);
    ProductLbl.SetFont({"MS Sans Serif", 18, true});
    VersionLbl.Move(1080, 420, 3240, 285);
    VersionLbl.SetFont({"MS Sans Serif", 12, true});
    CompiledLbl.Move(1080, 690, 3240, 255);
    // The three labels share the same settings, so one loop gives them all.
    for (Label* label : {&ProductLbl, &VersionLbl, &CompiledLbl}) {
        label->SetTransparent(true);
        label->SetForeColor(blue);
        label->Click = [this] { Form_Click(); };
    }
    Logo.Click = [this] { Form_Click(); };
    Form.Click = [this] { Form_Click(); };
}

void About::Form_Click()
{
    // Close is the one way out the box offers; a click on any part of it lands here.
    Form.Close();
}

} // namespace tarnwick
