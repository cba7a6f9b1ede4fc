#include "toolkit/Shape.h"

#include "toolkit/Drawing.h"

namespace tarnwick {

namespace {

Drawing* AsDrawing(QWidget* widget) { return static_cast<Drawing*>(widget); }

} // namespace

Shape::Shape(Container& parent)
    : Control(new Drawing(parent.Widget(), Drawing::Kind::Rectangle))
{
    Widget()->setAccessibleName(QStringLiteral("Shape"));
    AsDrawing(Widget())->border = ToQColor(SystemColour::WindowText);
}

void Shape::SetFillColor(Colour colour)
{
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

} // namespace tarnwick
