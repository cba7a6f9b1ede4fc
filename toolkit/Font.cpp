#include "toolkit/Font.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

#include <algorithm>

namespace tarnwick {

namespace {

// The average character width of the Windows fonts the program names, in
// ems: lower-case letters and the blank, weighted by how often each occurs
// in English text (the measure Windows fonts give as their average width).
// The bitmap fonts are taken at the sizes the windows use (MS Sans Serif at
// 8 points draws 'a' to 'z' 2 to 8 pixels wide on an 11-pixel em).
double OriginalAverageWidth(const QString& name, bool bold)
{
    static const QHash<QString, double> widths{
        {QStringLiteral("MS Sans Serif"), 0.38},    {QStringLiteral("Microsoft Sans Serif"), 0.40},
        {QStringLiteral("Small Fonts"), 0.40},      {QStringLiteral("Tahoma"), 0.44},
        {QStringLiteral("Arial"), 0.441},           {QStringLiteral("Courier New"), 0.600},
        {QStringLiteral("Times New Roman"), 0.401}, {QStringLiteral("Lucida Console"), 0.600},
    };
    const auto found = widths.find(name);
    if (found == widths.end())
        return 0;
    // Bold faces of these families run about a tenth wider.
    return bold ? *found * 1.09 : *found;
}

// The same average for the font that stands in here, in ems.
double AverageWidth(QFont font)
{
    static const struct {
        char letter;
        int weight; // per thousand
    } frequencies[] = {
        {'a', 64}, {'b', 14}, {'c', 27}, {'d', 35}, {'e', 100}, {'f', 20}, {'g', 14}, {'h', 42}, {'i', 63},
        {'j', 3},  {'k', 6},  {'l', 35}, {'m', 20}, {'n', 56},  {'o', 56}, {'p', 17}, {'q', 4},  {'r', 49},
        {'s', 56}, {'t', 71}, {'u', 31}, {'v', 10}, {'w', 18},  {'x', 3},  {'y', 18}, {'z', 2},  {' ', 166},
    };
    font.setPixelSize(200);
    const QFontMetricsF metrics(font);
    double total = 0;
    for (const auto& each : frequencies)
        total += metrics.horizontalAdvance(QLatin1Char(each.letter)) * each.weight;
    return total / 1000.0 / 200.0;
}

// How much the stand-in's size shrinks so that its characters are, on
// average, no wider than the original's; 1 where it is not wider.
double StandInScale(const QFont& font, const QString& name, bool bold)
{
    static QHash<QString, double> scales;
    const QString key = name + (bold ? QStringLiteral("/b") : QStringLiteral("/r"));
    const auto known = scales.find(key);
    if (known != scales.end())
        return *known;
    double scale = 1;
    const double original = OriginalAverageWidth(name, bold);
    // A font that is really there is its own measure.
    if (original > 0 && QFontInfo(font).family() != name) {
        const double here = AverageWidth(font);
        if (here > original)
            scale = original / here;
    }
    scales.insert(key, scale);
    return scale;
}

} // namespace

QFont ToQFont(const Font& font)
{
    QFont qfont;
    QString name;
    if (!font.Name.empty()) {
        name = QString::fromStdString(font.Name);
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
    qfont.setBold(font.Bold);
    // The font standing in for a missing one is fitted to the original's
    // average character width, so that captions laid out for the original
    // fit their controls.
    qfont.setPointSizeF(font.Size * StandInScale(qfont, name, font.Bold));
    return qfont;
}

} // namespace tarnwick
