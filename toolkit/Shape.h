#pragma once

#include "toolkit/Control.h"

namespace tarnwick {

// A filled rectangle, drawn by the toolkit; used as a progress bar.
class Shape : public Control {
public:
    explicit Shape(Container& parent);

    Colour FillColor() const { return m_fill; }
    void SetFillColor(Colour colour);
    bool Filled() const { return m_filled; }
    void SetFilled(bool filled);
    bool Bordered() const { return m_bordered; }
    void SetBordered(bool bordered);

private:
    Colour m_fill = Black;
    bool m_filled = false;
    bool m_bordered = true;
};

} // namespace tarnwick
