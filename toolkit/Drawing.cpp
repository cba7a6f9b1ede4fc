/*
 * Paints either a line or a rectangle from the public fields, read afresh at each paint; the line
 * kind ignores the fill and bordered flags.
 */
#include "toolkit/Drawing.h"

#include <QPainter>

namespace tarnwick {

Drawing::Drawing(QWidget* parent, Kind kind)
    : QWidget(parent)
    , m_kind(kind)
{
}

void Drawing::paintEvent(QPaintEvent*)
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
        // Shrinking by one pixel keeps the right and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace tarnwick
