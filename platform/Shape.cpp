/*
 * Implements the Shape and Line controls on a private Drawing widget that paints either a
 * rectangle or a line. Each setter stores its value in the control, copies it into the widget's
 * public fields and asks for a repaint. Line also resizes the widget to the line's bounding box,
 * converting twips to pixels.
 */
#include "Shape.h"

#include "Twips.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tarnwick {

namespace {

// Paints a shape or a line; QWidget's own accessible interface names it.
class Drawing final : public QWidget {
public:
    enum class Kind { Rectangle, Line };
    Drawing(QWidget* parent, Kind kind) : QWidget(parent), m_kind(kind) {}

    QColor fill;
    QColor border;
    bool filled = false;
    bool bordered = true;
    QLine line;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_kind == Kind::Line) {
            painter.setPen(border);
            painter.drawLine(line);
            return;
        }
        if (filled)
            painter.fillRect(rect(), fill);
        if (bordered) {
            painter.setPen(border);
            // The rectangle is drawn one pixel smaller so that its right and bottom edges fall
            // inside the widget and are not clipped.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    Kind m_kind;
};

// The static_cast is valid only because both Shape and Line create their widget as a Drawing.
Drawing* AsDrawing(QWidget* widget) { return static_cast<Drawing*>(widget); }

} // namespace

Shape::Shape(Container& parent)
    : Control(new Drawing(parent.Widget(), Drawing::Kind::Rectangle))
{
    Widget()->setAccessibleName(QStringLiteral("Shape"));
    // A new shape starts with a WindowText border, bordered and not filled, following the widget's
    // defaults.
    AsDrawing(Widget())->border = ToQColor(SystemColour::WindowText);
}

void Shape::SetFillColor(Colour colour)
{
    // An unchanged value returns early, which saves a repaint; the same check guards every setter
    // here.
    if (colour == m_fill)
        return;
    m_fill = colour;
    AsDrawing(Widget())->fill = ToQColor(colour);
    Widget()->update();
}

void Shape::SetFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    AsDrawing(Widget())->filled = filled;
    Widget()->update();
}

void Shape::SetBordered(bool bordered)
{
    if (bordered == m_bordered)
        return;
    m_bordered = bordered;
    AsDrawing(Widget())->bordered = bordered;
    Widget()->update();
}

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
    // Example: ends at (100,200) and (100,800) give a box at (100,200) that is 15 twips wide and
    // 600 high.
    Move(left, top, std::max(std::abs(x2 - x1), 15), std::max(std::abs(y2 - y1), 15));
    // The ends are made relative to the box's top-left corner, because the widget paints in its
    // own coordinates.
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
