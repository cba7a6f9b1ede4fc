#include "toolkit/Font.h"

#include <QFont>
#include <QStringList>

namespace tarnwick {

QFont ToQFont(const Font& font)
{
    QFont qfont;
    if (!font.Name.empty()) {
        const QString name = QString::fromStdString(font.Name);
        qfont.setFamily(name);
        // Windows fonts missing here fall back to a font of the same kind.
        if (name.contains(QLatin1String("Courier")) || name == QLatin1String("Fixedsys")
            || name == QLatin1String("Terminal") || name == QLatin1String("Lucida Console"))
            qfont.setStyleHint(QFont::Monospace);
        // The window-glyph font is drawn with symbols that DejaVu Sans
        // carries (Label maps its letters to them).
        else if (name == QLatin1String("Marlett")) {
            qfont.setFamilies(QStringList{name, QStringLiteral("DejaVu Sans")});
            qfont.setStyleHint(QFont::SansSerif);
        } else if (name.contains(QLatin1String("Sans")) || name == QLatin1String("Small Fonts")
                 || name == QLatin1String("Tahoma") || name == QLatin1String("Arial"))
            qfont.setStyleHint(QFont::SansSerif);
    }
    qfont.setPointSizeF(font.Size);
    qfont.setBold(font.Bold);
    return qfont;
}

} // namespace tarnwick
