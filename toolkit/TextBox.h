#pragma once

#include "toolkit/Control.h"
#include "toolkit/Font.h"

#include <string>

namespace tarnwick {

// A multi-line text box with a vertical scroll bar. Lines end in CR LF in
// Text, as the program writes and reads them.
class TextBox : public Control {
public:
    explicit TextBox(Container& parent, const std::string& text = "");

    // The text as last set, or as the user edited it.
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text);
    bool Locked() const { return m_locked; }
    void SetLocked(bool locked);
    const tarnwick::Font& GetFont() const { return m_font; }
    void SetFont(const tarnwick::Font& font);
    bool Bordered() const { return m_bordered; }
    void SetBordered(bool bordered);

private:
    void UserEdited();

    std::string m_text;
    bool m_locked = false;
    bool m_bordered = true;
    tarnwick::Font m_font{"MS Sans Serif", 8.25, false};
    bool m_setting = false;
};

} // namespace tarnwick
