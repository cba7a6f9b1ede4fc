/*
 * Sets up the viewer form and its controls: the constructor gives them the properties that never
 * change, then ResetControls sets the places, texts and visibility that a closed viewer returns
 * to, and HideRawControls clears away the raw dump's buttons, bar and labels for a text or a
 * picture.
 */
#include "viewer/ViewerControls.h"

namespace tarnwick {

// Fixed properties only; everything a page may change is left to ResetControls, called last.
ViewerControls::ViewerControls()
{
    Form.SetBorder(BorderStyle::FixedToolWindow);
    Form.SetShowInTaskbar(false);
    Form.SetClosesOnEscape(true);
    Form.Move(0, 0, 7575, 6255);
    Form.CentreOnScreen();

    Text.SetBordered(false);
    Text.SetAccessibleName("Text");
    RawBar.SetAccessibleName("Kilobytes");
    StartKBLbl.SetAlignment(Alignment::Center);
    StartKBLbl.SetTransparent(true);
    ToLbl.SetAlignment(Alignment::Center);
    ToLbl.SetTransparent(true);
    FinishKBLbl.SetAlignment(Alignment::Center);
    FinishKBLbl.SetTransparent(true);
    LoadLbl.SetAlignment(Alignment::Right);
    Percentlbl.SetAlignment(Alignment::Center);
    Percentlbl.SetTransparent(true);
    Percentlbl.SetForeColor(LightRed);
    ResetControls();
}

void ViewerControls::ResetControls()
{
    DiskTimer.SetEnabled(false);
    Form.SetCaption("");
    // The text box is 6915 wide, so it ends before the scroll bar at 6960 and the buttons at 7200,
    // all within the form's 7575.
    Text.Move(0, 0, 6915, 6255);
    Text.SetText("Text1");
    Text.SetLocked(true);
    Text.SetVisible(false);
    Image1.SetStretch(false);
    Image1.SetPicture(tarnwick::Picture());
    Image1.Move(0, 0, 7575, 6255);
    Image1.SetVisible(true);
    RawBar.Move(6960, 0, 255, 6255);
    RawBar.SetVisible(false);
    // Each button is paired with its bounds so one loop gives them all the same colour and hides
    // them; SaveBut takes TextView's place.
    const struct {
        Button& button;
        Bounds bounds;
    } buttons[] = {
        {TextView, {7200, 0, 375, 1095}},
        {HexView, {7200, 1080, 375, 855}},
        {DecView, {7200, 1920, 375, 855}},
        {SaveBut, {7200, 0, 375, 1095}},
    };
    for (const auto& each : buttons) {
        each.button.SetBounds(each.bounds);
        each.button.SetBackColor(SystemColour::ButtonFace);
        each.button.SetVisible(false);
    }
    const struct {
        Label& label;
        const char* caption;
        Bounds bounds;
        bool visible;
    } labels[] = {
        {StartKBLbl, "1", {7200, 5520, 375, 255}, false},
        {ToLbl, "to", {7200, 5760, 375, 255}, false},
        {FinishKBLbl, "50", {7200, 6000, 375, 255}, false},
        {LoadLbl, "Label1", {7200, 6000, 375, 255}, false},
        {Percentlbl, "100%", {6960, 0, 615, 255}, true},
    };
    // Only Percentlbl stays visible after a reset; LoadLbl shares FinishKBLbl's place.
    for (const auto& each : labels) {
        each.label.SetCaption(each.caption);
        each.label.SetBounds(each.bounds);
        each.label.SetToolTipText("");
        each.label.SetVisible(each.visible);
    }
    LoadLbl.SetBackColor(SystemColour::ButtonFace);
}

void ViewerControls::HideRawControls()
{
    // SaveBut and Percentlbl are left as they are.
    for (Control* control : std::initializer_list<Control*>{&TextView, &HexView, &DecView, &LoadLbl, &StartKBLbl,
                                                            &FinishKBLbl, &ToLbl, &RawBar})
        control->SetVisible(false);
}

} // namespace tarnwick
