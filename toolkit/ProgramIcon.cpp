/*
 * Paints the program icon into a transparent square pixmap by scaling a fixed 64 x 64 layout.
 * Builds the About picture by placing a 56-pixel icon on a black 70 x 100 pixmap.
 */
#include "toolkit/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tarnwick {

Picture ProgramIcon(int pixels)
{
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both axes take the same factor. At 32 pixels it is 0.5, so the frame at (4, 6), 56 wide,
    // lands at (2, 3), 28 wide.
    painter.scale(pixels / 64.0, pixels / 64.0);

    // Drawn on the 64 x 64 grid of the SVG.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(4, 6, 56, 52), 6, 6);
    painter.fillPath(frame, QColor(0x1f, 0x4e, 0x8c));
    painter.fillRect(QRectF(9, 15, 18, 38), QColor(0xf4, 0xf1, 0xe6));
    painter.fillRect(QRectF(30, 15, 25, 38), QColor(0xff, 0xff, 0xff));
    painter.fillRect(QRectF(4, 6, 56, 6), QColor(0x16, 0x3a, 0x6b));
    painter.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 2));
    painter.drawLine(QPointF(12, 20), QPointF(12, 40));
    for (int y : {20, 28, 36}) {
        painter.drawLine(QPointF(12, y + 4), QPointF(16, y + 4));
        painter.fillRect(QRectF(17, y + 1, 7, 5), QColor(0xe8, 0xb3, 0x3c));
    }
    painter.setPen(QPen(QColor(0x55, 0x66, 0x77), 2));
    for (int y : {21, 27, 33, 39, 45})
        painter.drawLine(QPointF(34, y), QPointF(51, y));
    painter.end();
    return Picture(pixmap);
}

Picture AboutPicture()
{
    QPixmap pixmap(70, 100);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    // The 56-pixel icon covers x 11 to 67 and y 20 to 76 of the 70 x 100 picture.
    painter.drawPixmap(11, 20, ProgramIcon(56).Pixmap());
    painter.end();
    return Picture(pixmap);
}

} // namespace tarnwick
