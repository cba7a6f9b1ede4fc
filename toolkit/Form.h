#pragma once

#include "toolkit/Colours.h"
#include "toolkit/Control.h"
#include "toolkit/Picture.h"

#include <functional>
#include <memory>
#include <string>

class QEventLoop;

namespace tarnwick {

enum class BorderStyle {
    None = 0,
    FixedSingle = 1,
    Sizable = 2,
    FixedDialog = 3,
    FixedToolWindow = 4,
};

// Mouse pointers a form can show.
enum MousePointer : int {
    DefaultPointer = 0,
    Hourglass = 11,
    ArrowHourglass = 13,
};

// Shift state bits in key and mouse events.
enum ShiftState : int { ShiftMask = 1, CtrlMask = 2, AltMask = 4 };

// Key codes of the keys the program reacts to; letters and digits are their
// upper-case character codes.
enum KeyCode : int {
    KeyBack = 8, KeyTab = 9, KeyReturn = 13, KeyEscape = 27, KeySpace = 32,
    KeyLeft = 37, KeyUp = 38, KeyRight = 39, KeyDown = 40, KeyDelete = 46,
    KeyF1 = 112, KeyF2 = 113, KeyF3 = 114, KeyF4 = 115, KeyF5 = 116,
};

class FormWindow;
class KeyPreviewFilter;

// A top-level window. Outer Left/Top/Width/Height and the client area
// (ScaleWidth, ScaleHeight) are in twips; the outer size is kept as set.
class Form : public Container {
public:
    Form();
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    QWidget* Widget() const override;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    // The name assistive technology reads for the window, where its caption
    // does not say what it is (a window without a title bar).
    std::string AccessibleName() const;
    void SetAccessibleName(const std::string& name);
    // Free text the program keeps with the form.
    const std::string& Tag() const { return m_tag; }
    void SetTag(const std::string& tag) { m_tag = tag; }
    Colour BackColor() const { return m_backColor; }
    void SetBackColor(Colour colour);
    // Border, task bar presence and icon take effect at the next Show.
    BorderStyle Border() const { return m_border; }
    void SetBorder(BorderStyle style);
    bool ShowInTaskbar() const { return m_inTaskbar; }
    void SetShowInTaskbar(bool show);
    // A form kept above the program's other windows (and others'), wherever
    // the window manager puts it; takes effect at the next Show.
    bool KeptOnTop() const { return m_onTop; }
    void SetKeptOnTop(bool onTop);
    void SetIcon(const Picture& icon);
    // With key preview on, KeyDown sees every key pressed in the form first.
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool on);
    // Escape closes the form as Close does, when no control took the key.
    bool ClosesOnEscape() const { return m_closesOnEscape; }
    void SetClosesOnEscape(bool on) { m_closesOnEscape = on; }
    int MousePointer() const { return m_mousePointer; }
    void SetMousePointer(int pointer);

    int Left() const { return m_outer.Left; }
    int Top() const { return m_outer.Top; }
    int Width() const { return m_outer.Width; }
    int Height() const { return m_outer.Height; }
    void SetLeft(int twips);
    void SetTop(int twips);
    void SetWidth(int twips);
    void SetHeight(int twips);
    void Move(int left, int top, int width, int height);
    // Places the form in the middle of the screen's available area.
    void CentreOnScreen();
    int ScaleWidth() const;
    int ScaleHeight() const;

    void Show();
    // Shows the form modally and returns once it is hidden or closed.
    void ShowModal();
    void Hide();
    // Closes the form as the user would: QueryUnload may keep it open,
    // otherwise Unload runs, then the form hides.
    void Close();
    bool IsShown() const;

    std::function<void(int keyCode, int shift)> KeyDown;
    std::function<void()> Resize;
    std::function<void()> Click;
    // Asked before a close by the user or by Close; setting `cancel` keeps the form open.
    std::function<void(bool& cancel)> QueryUnload;
    std::function<void()> Unload;

private:
    friend class FormWindow;
    friend class KeyPreviewFilter;
    void ApplyOuterBounds();
    void ApplyFlags();
    // Called by the window when its size or place changed on screen.
    bool FrameChanged();
    void WindowMoved();
    void WindowResized();
    // False when QueryUnload cancelled the close.
    bool WindowClosing();
    void WindowHidden();
    void WindowKeyPressed(int keyCode, int shift);

    FormWindow* m_window;
    bool m_closesOnEscape = false;
    std::unique_ptr<KeyPreviewFilter> m_keyFilter;
    std::string m_caption;
    std::string m_tag;
    Colour m_backColor = SystemColour::ButtonFace;
    BorderStyle m_border = BorderStyle::Sizable;
    bool m_inTaskbar = true;
    bool m_onTop = false;
    bool m_keyPreview = false;
    int m_mousePointer = DefaultPointer;
    Bounds m_outer;
    int m_frameWidth = 0; // pixels the desktop's frame adds, once known
    int m_frameHeight = 0;
    QEventLoop* m_modalLoop = nullptr;
    // Expires with the form, so a modal loop that the form's own destruction
    // ended can tell on its return that nothing of the form is left to touch.
    std::shared_ptr<const void> m_life = std::make_shared<char>();
};

} // namespace tarnwick
