#pragma once

#include "toolkit/Control.h"
#include "toolkit/Font.h"

#include <functional>
#include <string>

namespace tarnwick {

enum class Alignment { Left = 0, Right = 1, Center = 2 };

// A text label; transparent ones show the form through them.
class Label : public Control {
public:
    Label(Container& parent, const std::string& caption = "");

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    const std::string& Tag() const { return m_tag; }
    void SetTag(const std::string& tag) { m_tag = tag; }
    Alignment GetAlignment() const { return m_alignment; }
    void SetAlignment(Alignment alignment);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    Colour BackColor() const { return m_backColor; }
    void SetBackColor(Colour colour);
    Colour ForeColor() const { return m_foreColor; }
    void SetForeColor(Colour colour);
    const tarnwick::Font& GetFont() const { return m_font; }
    void SetFont(const tarnwick::Font& font);
    // A clickable label drawn as a glyph stands for a button: assistive
    // technology then sees a button with this name, whose press clicks it.
    // With `tabStop`, Tab reaches it and Space or Return click it; without,
    // it never takes the focus, so the keys stay with its window, and only
    // a click or its accessible press reach it. While it has neither a name
    // nor a caption it has nothing to say: Tab passes it by, and assistive
    // technology sees it as text rather than a nameless button.
    bool ActsAsButton() const { return m_actsAsButton; }
    void SetActsAsButton(const std::string& name, bool tabStop = true);

    std::function<void()> Click;

private:
    void ApplyColours();
    void ApplyFocus();

    std::string m_caption;
    std::string m_tag;
    Alignment m_alignment = Alignment::Left;
    bool m_transparent = false;
    Colour m_backColor = SystemColour::ButtonFace;
    Colour m_foreColor = SystemColour::WindowText;
    tarnwick::Font m_font{"MS Sans Serif", 8.25, false};
    bool m_actsAsButton = false;
    bool m_tabStop = false;
};

} // namespace tarnwick
