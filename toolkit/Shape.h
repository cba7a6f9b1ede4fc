#pragma once

#include "toolkit/Control.h"

namespace tarnwick {

// A filled rectangle, drawn by the toolkit; also used as a progress bar.
class Shape : public Control {
public:
    explicit Shape(Container& parent);

    Colour FillColor() const { return m_fill; }
    void SetFillColor(Colour colour);
    bool Filled() const { return m_filled; }
    void SetFilled(bool filled);
    bool Bordered() const { return m_bordered; }
    void SetBordered(bool bordered);

    // A shape that shows progress: assistive technology sees a progress bar
    // whose value is this percentage. Negative until first set.
    int Progress() const { return m_progress; }
    void SetProgress(int percent);

private:
    int m_progress = -1;
    Colour m_fill = Black;
    bool m_filled = false;
    bool m_bordered = true;
};

} // namespace tarnwick
