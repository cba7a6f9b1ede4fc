/*
 * Maps a Font to a QFont; an empty name keeps Qt's default family.
 */
#include "Font.h"

#include <QFont>

namespace tarnwick {

QFont ToQFont(const Font& font)
{
    QFont qfont;
    if (!font.Name.empty())
        qfont.setFamily(QString::fromStdString(font.Name));
    qfont.setPointSizeF(font.Size);
    qfont.setBold(font.Bold);
    return qfont;
}

} // namespace tarnwick
