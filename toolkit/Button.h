#pragma once

#include "toolkit/Control.h"

#include <functional>
#include <string>

namespace tarnwick {

enum MouseButton : int { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

// A push button; a graphical one also takes a back colour.
class Button : public Control {
public:
    Button(Container& parent, const std::string& caption, bool graphical = false);

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    const std::string& Tag() const { return m_tag; }
    void SetTag(const std::string& tag) { m_tag = tag; }
    bool Graphical() const { return m_graphical; }
    Colour BackColor() const { return m_backColor; }
    // Painted only on a graphical button; kept on either.
    void SetBackColor(Colour colour);

    // A click by mouse or keyboard.
    std::function<void()> Click;
    // A mouse button released over the button (1 left, 2 right, 4 middle), with the shift state.
    std::function<void(int button, int shift)> MouseUp;

private:
    std::string m_caption;
    bool m_enabled = true;
    bool m_graphical;
    std::string m_tag;
    Colour m_backColor = SystemColour::ButtonFace;
};

} // namespace tarnwick
