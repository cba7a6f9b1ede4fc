// The About box: its texts, fonts, colours and places, and a click anywhere closes it.
#include "app/About.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(AboutTest, ShowsNameVersionAndDateInBlueOnBlack)
{
    // A Qt application must exist before About builds its widgets.
    test::EnsureQtApplication();
    About box;
    EXPECT_EQ(box.Form.Caption(), "About Tarnwick");
    EXPECT_EQ(box.Form.BackColor(), Black);
    EXPECT_EQ(box.Form.Border(), BorderStyle::FixedToolWindow);
    EXPECT_FALSE(box.Form.ShowInTaskbar());
    EXPECT_TRUE(box.Form.KeyPreview());
    EXPECT_EQ(box.Form.Width(), 4380);
    EXPECT_EQ(box.Form.Height(), 1545);
    EXPECT_TRUE(box.Form.Widget()->windowFlags() & Qt::Tool);
    EXPECT_FALSE(box.Form.Widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box.Form.Widget()->windowFlags() & Qt::WindowMaximizeButtonHint);

    // The logo's left edge is negative, so it starts beyond the form's left side.
    EXPECT_EQ(box.Logo.GetBounds(), (Bounds{-120, 0, 1050, 1500}));
    EXPECT_FALSE(box.Logo.GetPicture().IsEmpty());

    struct LabelCase {
        const Label& label;
        const char* caption;
        int top;
        Font font;
    };
    const LabelCase labels[] = {
        {box.ProductLbl, "Tarnwick", 0, {"MS Sans Serif", 18, true}},
        {box.VersionLbl, "Version 1.6", 420, {"MS Sans Serif", 12, true}},
        {box.CompiledLbl, "Compiled 1/11/04", 690, {"MS Sans Serif", 8.25, false}},
    };
    // All three labels share the same left edge, transparency and blue text; only caption, top and
    // font vary.
    for (const LabelCase& each : labels) {
        SCOPED_TRACE(each.caption);
        EXPECT_EQ(each.label.Caption(), each.caption);
        EXPECT_EQ(each.label.Left(), 1080);
        EXPECT_EQ(each.label.Top(), each.top);
        EXPECT_EQ(each.label.GetFont(), each.font);
        EXPECT_TRUE(each.label.Transparent());
        EXPECT_EQ(each.label.ForeColor(), Rgb(0, 0, 255));
    }
}

TEST(AboutTest, AClickOnAnyPartClosesIt)
{
    test::EnsureQtApplication();
    // Where the click lands: the box itself, the picture, each label.
    for (int part = 0; part < 5; ++part) {
        SCOPED_TRACE(part);
        About box;
        QWidget* const targets[] = {box.Form.Widget(), box.Logo.Widget(), box.ProductLbl.Widget(),
                                    box.VersionLbl.Widget(), box.CompiledLbl.Widget()};
        QWidget* target = targets[part];
        // The click runs from inside ShowModal once the box is shown; 200 / 15 and 150 / 15 give
        // the point (13, 10) by integer division.
        const auto seen = test::WhenModalShown([target](QWidget*) { test::Click(target, QPoint(200 / 15, 150 / 15)); });
        box.Form.ShowModal();
        EXPECT_TRUE(*seen);
        // ShowModal has returned, so the box must already be hidden by the click.
        EXPECT_FALSE(box.Form.IsShown());
    }
}

} // namespace
} // namespace tarnwick
