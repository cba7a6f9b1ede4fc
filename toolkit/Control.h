#pragma once

#include "toolkit/Colours.h"

#include <string>

class QObject;
class QWidget;

namespace tarnwick {

// Anything that holds controls: a form or a frame.
class Container {
public:
    virtual ~Container() = default;
    virtual QWidget* Widget() const = 0;
};

// A control's position and size in twips.
struct Bounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const Bounds&) const = default;
};

// The base of every control: geometry in twips, kept exactly as set and read
// back unchanged, visibility and tool tip. The Qt widget belongs to the
// container (Qt parent-child); the control deletes it when it goes first.
class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    int Left() const { return m_bounds.Left; }
    int Top() const { return m_bounds.Top; }
    int Width() const { return m_bounds.Width; }
    int Height() const { return m_bounds.Height; }
    const Bounds& GetBounds() const { return m_bounds; }
    void SetLeft(int twips);
    void SetTop(int twips);
    void SetWidth(int twips);
    void SetHeight(int twips);
    void Move(int left, int top, int width, int height);
    void SetBounds(const Bounds& bounds);

    // As set, whether or not the form is on screen.
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    const std::string& ToolTipText() const { return m_toolTip; }
    void SetToolTipText(const std::string& text);

    // The name assistive technology reads for the control; controls with a
    // caption are named by it unless this is set.
    // The pointer shown over this control alone (see MousePointer in Form.h):
    // a pane that waits shows the hourglass while the rest of the window
    // keeps its own.
    int MousePointer() const { return m_mousePointer; }
    void SetMousePointer(int pointer);

    const std::string& AccessibleName() const { return m_accessibleName; }
    void SetAccessibleName(const std::string& name);
    // What assistive technology reads after the name: a control's details.
    const std::string& AccessibleDescription() const { return m_accessibleDescription; }
    void SetAccessibleDescription(const std::string& description);

    // Whether the control has the keyboard focus.
    bool HasFocus() const;
    // Brings the control's window to the front, active, and gives the
    // control the keyboard focus.
    void SetFocus();

    QWidget* Widget() const { return m_widget; }

protected:
    // Takes a widget already parented to the container's widget.
    explicit Control(QWidget* widget);
    // Geometry in pixels changed; controls that draw by their size redo it.
    virtual void BoundsChanged() {}

private:
    void ApplyBounds();

    QWidget* m_widget;
    QObject* m_watch; // hears of the widget's end; deleting it stops listening
    Bounds m_bounds;
    bool m_visible = true;
    std::string m_toolTip;
    std::string m_accessibleName;
    int m_mousePointer = 0;
    std::string m_accessibleDescription;
};

} // namespace tarnwick
