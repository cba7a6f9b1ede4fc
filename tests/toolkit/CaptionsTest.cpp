// Captions as a reader sees and hears them: a caption with blanks that does
// not fit its button wraps at the blanks (spaced letters stack one above
// another) and reads as words; fonts standing in for missing Windows fonts
// are fitted to the originals' width; a progress shape reads as a progress
// bar with its value; a window is named as the program names it.
#include "tests/support/QtTestApp.h"
#include "toolkit/WindowToolkit.h"

#include <QAccessible>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

class CaptionsTest : public ::testing::Test {
protected:
    bool m_application = (test::EnsureQtApplication(), true);
    Form form;
};

TEST_F(CaptionsTest, CaptionsWithBlanksWrapAtThemAndReadAsWords)
{
    const struct {
        std::string caption;
        int width, height; // twips
        QString shown;
        QString name;
    } cases[] = {
        {" T   E   X  T ", 375, 1095, "T\nE\nX\nT", "Text"},
        {" H   E  X ", 375, 855, "H\nE\nX", "Hex"},
        {" D   E   C  ", 375, 855, "D\nE\nC", "Dec"},
        {"S  A  V  E", 375, 1095, "S\nA\nV\nE", "Save"},
        {"Copy Folder", 1215, 375, "Copy Folder", "Copy Folder"},
        {"Copy Folder", 600, 600, "Copy\nFolder", "Copy Folder"},
        {"Unbreakable", 300, 375, "Unbreakable", "Unbreakable"},
        {" T   E   X  T ", 3000, 375, " T   E   X  T ", "Text"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.caption + " in " + std::to_string(each.width));
        Button button(form, each.caption, true);
        button.Move(0, 0, each.width, each.height);
        EXPECT_EQ(QString::fromStdString(button.ShownCaption()), each.shown);
        EXPECT_EQ(button.Caption(), each.caption) << "the program's caption is kept";
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button.Widget());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), each.name);
        // Each row that could be broken fits the button.
        if (each.caption.find(' ') != std::string::npos) {
            const QFontMetricsF metrics(button.Widget()->font());
            for (const QString& row : each.shown.split('\n'))
                EXPECT_LE(metrics.horizontalAdvance(row), button.Widget()->width() - 2) << row.toStdString();
            EXPECT_LE(each.shown.count('\n') + 1, button.Widget()->height() / metrics.lineSpacing());
        }
    }
    // A resize wraps again; a name the program gives stays.
    Button button(form, "S  A  V  E");
    button.Move(0, 0, 375, 1095);
    button.Move(0, 0, 3000, 375);
    EXPECT_EQ(QString::fromStdString(button.ShownCaption()), "S  A  V  E");
    button.SetAccessibleName("Save the text");
    button.SetCaption("S A V E");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button.Widget())->text(QAccessible::Name), "Save the text");
}

TEST_F(CaptionsTest, StandInFontsAreNoWiderThanTheOriginalsOnAverage)
{
    // Lower-case letters and the blank by how often they occur.
    const auto averageEm = [](const QFont& font) {
        const char* const text = "etaoin shrdlu cmfwyp vbgkqjxz the quick brown fox jumps over the lazy dog";
        const QFontMetricsF metrics(font);
        return metrics.horizontalAdvance(QString::fromLatin1(text)) / qstrlen(text) / QFontInfo(font).pixelSize();
    };
    const struct {
        Font font;
        double original; // ems, the Windows font's average width
    } cases[] = {
        {{"MS Sans Serif", 8.25, false}, 0.38},
        {{"MS Sans Serif", 18, true}, 0.42},
        {{"Small Fonts", 6.75, false}, 0.40},
        {{"Arial", 9, false}, 0.441},
        {{"Courier New", 9.75, false}, 0.60},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.font.Name);
        const QFont fitted = ToQFont(each.font);
        QFont plain = fitted;
        plain.setPointSizeF(each.font.Size);
        // Narrower per em than the original plus a little slack for the
        // sample text, and never grown.
        EXPECT_LE(fitted.pointSizeF(), each.font.Size);
        EXPECT_LE(averageEm(fitted) * QFontInfo(fitted).pixelSize() / QFontInfo(plain).pixelSize(),
                  each.original * 1.12);
    }
    // A font that is really there keeps its size.
    const QString family = QFontInfo(QFont()).family();
    EXPECT_EQ(ToQFont({family.toStdString(), 10, false}).pointSizeF(), 10);
}

TEST_F(CaptionsTest, AProgressShapeReadsAsAProgressBarWithItsValue)
{
    Shape bar(form);
    bar.SetAccessibleName("Copied 0%");
    QAccessibleInterface* before = QAccessible::queryAccessibleInterface(bar.Widget());
    ASSERT_NE(before, nullptr);
    bar.SetProgress(0);
    bar.SetProgress(42);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar.Widget());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 42);
    EXPECT_EQ(accessible->valueInterface()->maximumValue().toInt(), 100);
    bar.SetProgress(250);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 100);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Copied 0%");

    form.SetAccessibleName("Copying report.txt");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.Widget())->text(QAccessible::Name), "Copying report.txt");
}

} // namespace
} // namespace tarnwick
