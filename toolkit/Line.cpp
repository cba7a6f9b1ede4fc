/*
 * Draws a line as a Drawing widget sized to the line's bounding box. SetEnds works out that box in
 * twips and the line's ends in pixels relative to it.
 */
#include "toolkit/Line.h"

#include "toolkit/Drawing.h"
#include "toolkit/Twips.h"

#include <algorithm>
#include <cstdlib>

namespace tarnwick {

namespace {
// Valid because the constructor makes the widget a Drawing.
Drawing* AsDrawing(QWidget* widget) { return static_cast<Drawing*>(widget); }
} // namespace

Line::Line(Container& parent)
    : Control(new Drawing(parent.Widget(), Drawing::Kind::Line))
{
    Widget()->setAccessibleName(QStringLiteral("Line"));
    AsDrawing(Widget())->border = ToQColor(m_colour);
}

void Line::SetEnds(int x1, int y1, int x2, int y2)
{
    if (x1 == m_x1 && y1 == m_y1 && x2 == m_x2 && y2 == m_y2)
        return;
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    // The widget covers the line's bounding box, one pixel at least each way.
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    // Example: ends (300, 100) and (0, 100) give left 0, top 100, width 300 and height 15, and the
    // line runs along the box's top from its right edge to its left.
    Move(left, top, std::max(std::abs(x2 - x1), 15), std::max(std::abs(y2 - y1), 15));
    AsDrawing(Widget())->line = QLine(TwipsToPixels(x1 - left), TwipsToPixels(y1 - top),
                                      TwipsToPixels(x2 - left), TwipsToPixels(y2 - top));
    Widget()->update();
}

void Line::SetBorderColor(Colour colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    AsDrawing(Widget())->border = ToQColor(colour);
    Widget()->update();
}

} // namespace tarnwick
