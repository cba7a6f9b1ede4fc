#pragma once

#include "toolkit/Control.h"

namespace tarnwick {

// A straight line from (X1, Y1) to (X2, Y2), in twips within its container.
class Line : public Control {
public:
    explicit Line(Container& parent);

    int X1() const { return m_x1; }
    int Y1() const { return m_y1; }
    int X2() const { return m_x2; }
    int Y2() const { return m_y2; }
    void SetEnds(int x1, int y1, int x2, int y2);
    Colour BorderColor() const { return m_colour; }
    void SetBorderColor(Colour colour);

private:
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    Colour m_colour = SystemColour::WindowText;
};

} // namespace tarnwick
