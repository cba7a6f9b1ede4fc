#include "toolkit/StandardIcons.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace tarnwick {

namespace {

// An icon drawn on a 16 x 16 grid at the sizes the tree and the list show.
// Drawn rather than read from the style's image files: reading those probes
// every image plugin the machine has, which costs the program's start-up
// more than all else it draws.
QIcon Drawn(const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    for (const int pixels : {16, 24, 32}) {
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixels / 16.0, pixels / 16.0);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The desktop theme's icon when it has one, else the drawn one.
QIcon ThemeIcon(const char* name, const std::function<void(QPainter&)>& draw)
{
    const QString themed = QString::fromLatin1(name);
    return QIcon::hasThemeIcon(themed) ? QIcon::fromTheme(themed) : Drawn(draw);
}

// A shape filled and outlined.
void Fill(QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& outline)
{
    painter.fillPath(shape, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

void DrawDrive(QPainter& painter)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
    Fill(painter, body, QColor(0xc8, 0xcc, 0xd0), QColor(0x55, 0x5d, 0x66));
    painter.fillRect(QRectF(11, 8, 2, 1.5), QColor(0x3c, 0xb0, 0x4a));
}

void DrawFolder(QPainter& painter)
{
    QPainterPath folder;
    folder.moveTo(1.5, 3.5);
    folder.lineTo(6, 3.5);
    folder.lineTo(7.5, 5);
    folder.lineTo(14.5, 5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    Fill(painter, folder, QColor(0xf2, 0xc9, 0x4c), QColor(0x9a, 0x7a, 0x1e));
}

void DrawFile(QPainter& painter)
{
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(10, 1.5);
    page.lineTo(12.5, 4);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    Fill(painter, page, Qt::white, QColor(0x70, 0x78, 0x80));
    painter.setPen(QPen(QColor(0xa0, 0xa8, 0xb0), 1));
    for (const double y : {6.5, 8.5, 10.5, 12.5})
        painter.drawLine(QPointF(5, y), QPointF(11, y));
}

} // namespace

const QIcon& DriveIcon()
{
    static const QIcon icon = ThemeIcon("drive-harddisk", DrawDrive);
    return icon;
}

const QIcon& FolderIcon()
{
    static const QIcon icon = ThemeIcon("folder", DrawFolder);
    return icon;
}

const QIcon& FileIcon()
{
    static const QIcon icon = ThemeIcon("text-x-generic", DrawFile);
    return icon;
}

} // namespace tarnwick
