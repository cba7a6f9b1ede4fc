// Controls keep what the program sets (twips, texts, states) and report
// their events, whether called directly or driven through real Qt input.
#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"
#include "toolkit/WindowToolkit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::EnsureQtApplication;
using test::YieldUntil;

// Each test builds real widgets, so SetUp makes sure a Qt application exists before the test body
// runs.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
};

// A control keeps its bounds in twips as given, so values that are no whole number of pixels still
// read back exactly, while its widget is placed at each value converted to pixels.
TEST_F(ControlsTest, GeometryInTwipsReadsBackAsSetAndMapsToPixels)
{
    ASSERT_DOUBLE_EQ(TwipsPerPixel(), 15.0) << "the offscreen screen is 96 DPI";
    Form form;
    Button button(form, "Go");
    // Values that are not whole pixels read back unchanged all the same.
    const Bounds cases[] = {{0, 0, 0, 0}, {1, 7, 14, 8}, {-120, 0, 1050, 1500}, {3840, 6480, 1215, 375},
                            {10440, 6480, 1935, 200}, {12345, 67, 8, 9}};
    for (const Bounds& bounds : cases) {
        SCOPED_TRACE(::testing::Message() << bounds.Left << "," << bounds.Top << " " << bounds.Width << "x"
                                          << bounds.Height);
        button.SetBounds(bounds);
        EXPECT_EQ(button.GetBounds(), bounds);
        EXPECT_EQ(button.Widget()->geometry(),
                  QRect(TwipsToPixels(bounds.Left), TwipsToPixels(bounds.Top), TwipsToPixels(bounds.Width),
                        TwipsToPixels(bounds.Height)));
    }
    button.SetLeft(1000);
    button.SetTop(2000);
    button.SetWidth(3001);
    button.SetHeight(44);
    EXPECT_EQ(button.GetBounds(), (Bounds{1000, 2000, 3001, 44}));
    // The widget's rectangle is each twip value over 15, rounded to the nearest pixel: 1000 gives
    // 66.7 and so 67, 2000 gives 133.3 and so 133, 3001 gives 200 and 44 gives 2.9 and so 3.
    EXPECT_EQ(button.Widget()->geometry(), QRect(67, 133, 200, 3));

    form.Move(30, 45, 12331, 6870);
    EXPECT_EQ(form.Left(), 30);
    EXPECT_EQ(form.Top(), 45);
    EXPECT_EQ(form.Width(), 12331);
    EXPECT_EQ(form.Height(), 6870);
    // Width reads back the 12331 asked for, but 12331 twips is about 822.07 pixels, and a client
    // area of 822 whole pixels reads back as 822 × 15 = 12330.
    EXPECT_EQ(form.ScaleWidth(), 12330) << "the client area is whole pixels";
}

// Counts the geometry changes and repaints a widget receives.
class EventCounter : public QObject {
public:
    // Move and Resize events are counted together here, as one tally of geometry changes.
    int resizes = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            ++resizes;
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every event go on to the widget, so the counter only watches.
        return false;
    }
};

TEST_F(ControlsTest, SettingAPropertyToItsValueRepaintsNothing)
{
    Form form;
    form.Move(0, 0, 6000, 3000);
    Shape bar(form);
    bar.Move(0, 0, 15, 315);
    bar.SetFilled(true);
    bar.SetFillColor(SystemColour::Highlight3D);
    Label label(form, "name");
    label.Move(0, 600, 1800, 195);
    form.Show();
    ASSERT_TRUE(YieldUntil([&] { return form.Widget()->isVisible(); }));
    // The extra yield lets the first show and paint settle, so the filters installed next count
    // only what the loop of setters causes.
    YieldNow();

    EventCounter barEvents, labelEvents;
    bar.Widget()->installEventFilter(&barEvents);
    label.Widget()->installEventFilter(&labelEvents);
    // Every setter in this loop writes the value the control already holds, a thousand times over,
    // and none of them may move, resize or repaint its widget.
    for (int i = 0; i < 1000; ++i) {
        bar.SetWidth(15);
        bar.SetFillColor(SystemColour::Highlight3D);
        bar.SetVisible(true);
        label.SetCaption("name");
        label.SetBounds({0, 600, 1800, 195});
        label.SetTransparent(false);
    }
    // Two yields give any queued geometry change or repaint the chance to be delivered before the
    // counts are read.
    YieldNow();
    YieldNow();
    EXPECT_EQ(barEvents.resizes + barEvents.paints, 0);
    EXPECT_EQ(labelEvents.resizes + labelEvents.paints, 0);

    // A real change of width, by contrast, must reach the widget both as a geometry event and as a
    // repaint.
    bar.SetWidth(1000);
    YieldUntil([&] { return barEvents.paints > 0; }, 2000);
    EXPECT_GT(barEvents.resizes, 0);
    EXPECT_GT(barEvents.paints, 0);
}

TEST_F(ControlsTest, ButtonReportsClicksAndMouseUpsWithButtonAndShiftFromRealInput)
{
    Form form;
    form.Move(0, 0, 6000, 3000);
    Button button(form, "Paste");
    button.Move(150, 150, 1500, 375);
    form.Show();
    ASSERT_TRUE(YieldUntil([&] { return button.Widget()->isVisible(); }));

    int clicks = 0;
    std::vector<std::pair<int, int>> ups;
    button.Click = [&] { ++clicks; };
    button.MouseUp = [&](int which, int shift) { ups.emplace_back(which, shift); };

    const QPoint centre = button.Widget()->rect().center();
    test::Click(button.Widget(), centre);
    test::Click(button.Widget(), centre, Qt::RightButton, Qt::ShiftModifier);
    test::Click(button.Widget(), centre, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(clicks, 2) << "a right button release does not click";
    ASSERT_EQ(ups.size(), 3u);
    // MouseUp reports the button as left 1 and right 2, and the shift state as a mask of Shift 1,
    // Ctrl 2 and Alt 4, so Ctrl with Alt gives 2 + 4 = 6.
    EXPECT_EQ(ups[0], std::make_pair(1, 0));
    EXPECT_EQ(ups[1], std::make_pair(2, 1));
    EXPECT_EQ(ups[2], std::make_pair(1, 6));

    button.SetEnabled(false);
    test::Click(button.Widget(), centre);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(ups.size(), 3u) << "a disabled button reports nothing";
}

TEST_F(ControlsTest, PropertiesReadBackAsSet)
{
    Form form;
    Button button(form, "Copy File", true);
    button.SetTag("TXT C:\\a b\\c.txt");
    button.SetBackColor(SystemColour::Highlight3D);
    button.SetCaption("Raw View");
    EXPECT_EQ(button.Tag(), "TXT C:\\a b\\c.txt");
    EXPECT_EQ(button.BackColor(), SystemColour::Highlight3D);
    EXPECT_EQ(button.Caption(), "Raw View");
    // The caption set on the control is what the underlying Qt button shows.
    EXPECT_EQ(static_cast<QAbstractButton*>(button.Widget())->text(), QString("Raw View"));

    Label label(form);
    label.SetFont({"Small Fonts", 6.75, false});
    label.SetToolTipText("Attributes of last selected file");
    label.SetAlignment(Alignment::Right);
    EXPECT_EQ(label.GetFont(), (Font{"Small Fonts", 6.75, false}));
    EXPECT_EQ(label.ToolTipText(), "Attributes of last selected file");
    EXPECT_EQ(label.Widget()->toolTip(), QString("Attributes of last selected file"));
    // Only the right flag is tested, so other alignment bits the label may carry do not matter.
    EXPECT_TRUE(static_cast<QLabel*>(label.Widget())->alignment() & Qt::AlignRight);

    CheckBox box(form, "Read Only");
    box.Move(0, 0, 1695, 255);
    form.Show();
    ASSERT_TRUE(YieldUntil([&] { return box.Widget()->isVisible(); }));
    // SetValue(1) checks the box, and the real click then clears it, so Value follows the widget's
    // own state.
    box.SetValue(1);
    EXPECT_EQ(box.Value(), 1);
    test::Click(box.Widget(), box.Widget()->rect().center());
    EXPECT_EQ(box.Value(), 0) << "a real click clears it";

    TextBox text(form);
    // Text with CR LF line ends reads back byte for byte.
    text.SetText("one\r\ntwo\r\n");
    EXPECT_EQ(text.Text(), "one\r\ntwo\r\n");
    text.SetLocked(true);
    EXPECT_TRUE(text.Locked());

    ScrollBar bar(form);
    int changes = 0;
    bar.Change = [&] { ++changes; };
    bar.SetMin(1);
    bar.SetMax(92);
    bar.SetValue(1);
    bar.SetValue(1);
    // Across these four calls one change is reported; the second SetValue(1), with the value
    // already 1, reports nothing.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bar.Max(), 92);

    Line line(form);
    line.SetEnds(2000, 0, 2000, 300);
    EXPECT_EQ(line.X1(), 2000);
    EXPECT_EQ(line.Y2(), 300);

    // Hourglass reads back as 11 and shows Qt's wait cursor; DefaultPointer reads back as 0.
    form.SetMousePointer(Hourglass);
    EXPECT_EQ(form.MousePointer(), 11);
    EXPECT_EQ(form.Widget()->cursor().shape(), Qt::WaitCursor);
    form.SetMousePointer(DefaultPointer);
    EXPECT_EQ(form.MousePointer(), 0);
}

TEST_F(ControlsTest, FramesHoldControlsAndSymbolFontsShowTheirGlyphs)
{
    Form form;
    Frame frame(form, "Attributes");
    frame.Move(60, 660, 5295, 1095);
    CheckBox hidden(frame, "Hidden");
    hidden.Move(1740, 300, 1635, 255);
    EXPECT_EQ(hidden.Widget()->parentWidget(), frame.Widget());
    // A child of a frame is placed in the frame's coordinates: 1740 / 15 = 116 and 300 / 15 = 20
    // pixels from the frame's top left corner.
    EXPECT_EQ(hidden.Widget()->geometry().topLeft(), QPoint(116, 20)) << "placed within the frame";
    EXPECT_EQ(frame.Caption(), "Attributes");

    Label stop(form, "r");
    // With the symbol font the caption keeps its letter while the label shows the glyph that
    // letter stands for; going back to an ordinary font shows the letter again.
    stop.SetFont({"Marlett", 9.75, false});
    EXPECT_EQ(stop.Caption(), "r");
    EXPECT_EQ(static_cast<QLabel*>(stop.Widget())->text(), QString(QChar(0x2715))) << "a close cross";
    stop.SetFont({"MS Sans Serif", 8.25, false});
    EXPECT_EQ(static_cast<QLabel*>(stop.Widget())->text(), QString("r"));
}

TEST_F(ControlsTest, KeyPreviewReportsEachKeyOnceBeforeTheControl)
{
    Form form;
    form.Move(0, 0, 6000, 3000);
    // With key preview on, the form's KeyDown hears keys pressed in any of its controls, each
    // once.
    form.SetKeyPreview(true);
    TreeView tree(form);
    tree.Move(0, 0, 3000, 2000);
    std::vector<std::pair<int, int>> keys;
    form.KeyDown = [&](int code, int shift) { keys.emplace_back(code, shift); };
    form.Show();
    ASSERT_TRUE(YieldUntil([&] { return form.Widget()->isVisible(); }));

    test::PressKey(tree.Widget(), Qt::Key_F5);
    test::PressKey(tree.Widget(), Qt::Key_F1, Qt::ShiftModifier);
    test::PressKey(form.Widget(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(keys.size(), 3u);
    // Codes are F5 116, F1 112 and A 65, and the shift values use the same mask as MouseUp, so
    // Shift is 1 and Ctrl is 2.
    EXPECT_EQ(keys[0], std::make_pair(116, 0));
    EXPECT_EQ(keys[1], std::make_pair(112, 1));
    EXPECT_EQ(keys[2], std::make_pair(65, 2));

    Form other;
    Button elsewhere(other, "x");
    test::PressKey(elsewhere.Widget(), Qt::Key_F5);
    EXPECT_EQ(keys.size(), 3u) << "keys in another form are not this form's";
}

TEST_F(ControlsTest, ModalFormReturnsWhenClosedAndRunsUnload)
{
    Form form;
    form.SetCaption("About Tarnwick");
    int unloads = 0;
    form.Unload = [&] { ++unloads; };
    // The callback runs once the modal window appears; closing it there is what lets ShowModal,
    // which waits for the window to close, return.
    const auto seen = test::WhenModalShown([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QString("About Tarnwick"));
        modal->close();
    });
    form.ShowModal();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(form.IsShown());
}

TEST_F(ControlsTest, PicturesLoadFromImageFilesOnlyAndImagesTakeTheirNaturalSize)
{
    QTemporaryDir dir;
    const std::string png = (dir.path() + "/p.png").toStdString();
    QImage image(16, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    const std::string text = (dir.path() + "/t.png").toStdString();
    // This file is named .png but holds text, so a load must go by the file's content, not its
    // extension.
    FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("not a picture", file);
    std::fclose(file);

    const Picture picture = LoadPicture(png);
    // A 16 × 32 pixel image measures 16 × 15 = 240 by 32 × 15 = 480 twips.
    EXPECT_EQ(picture.Width(), 240);
    EXPECT_EQ(picture.Height(), 480);
    for (const std::string& bad : {text, dir.path().toStdString() + "/missing.png"}) {
        SCOPED_TRACE(bad);
        try {
            LoadPicture(bad);
            ADD_FAILURE() << "loaded";
        } catch (const PlatformError& error) {
            // A file that is no picture and a missing file both fail with the same error number,
            // 481.
            EXPECT_EQ(error.Number(), 481);
        }
    }

    Form form;
    Image natural(form);
    natural.Move(0, 0, 7575, 6255);
    natural.SetPicture(picture);
    // Without stretch, setting a picture resizes the image to the picture's natural size,
    // overriding the 7575 × 6255 set before; with stretch the bounds set stay.
    EXPECT_EQ(natural.GetBounds(), (Bounds{0, 0, 240, 480}));
    Image stretched(form);
    stretched.SetStretch(true);
    stretched.Move(0, 0, 960, 960);
    stretched.SetPicture(picture);
    EXPECT_EQ(stretched.GetBounds(), (Bounds{0, 0, 960, 960}));
}

TEST_F(ControlsTest, TimersTickAndYieldRunsPendingEvents)
{
    Form form;
    Timer timer(form, 1, true);
    int ticks = 0;
    timer.Tick = [&] { ++ticks; };
    // The ticks arrive while the test yields, until there are at least three.
    EXPECT_TRUE(YieldUntil([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    YieldNow();
    const int stopped = ticks;
    bool posted = false;
    QTimer::singleShot(0, qApp, [&] { posted = true; });
    YieldNow();
    EXPECT_TRUE(posted) << "the unthrottled yield runs what is pending at once";
    EXPECT_EQ(ticks, stopped);

    // The throttled yield still lets events through when called in a loop.
    bool later = false;
    QTimer::singleShot(0, qApp, [&] { later = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends as soon as the posted call has run, or after five seconds, so a yield that
    // never lets it through fails the test instead of hanging.
    while (!later && std::chrono::steady_clock::now() < deadline)
        Yield();
    EXPECT_TRUE(later);
}

TEST_F(ControlsTest, ControlsAreNamedForAssistiveTechnology)
{
    Form form;
    form.SetCaption("Tarnwick");
    Button button(form, "Copy Folder", true);
    Label label(form, "12 Files: 45.6 KB");
    CheckBox box(form, "Hidden");
    const std::pair<QWidget*, QString> cases[] = {
        {button.Widget(), "Copy Folder"}, {label.Widget(), "12 Files: 45.6 KB"}, {box.Widget(), "Hidden"},
        {form.Widget(), "Tarnwick"}};
    // Each control's accessible name is its caption or text, and the form's is its window caption.
    for (const auto& [widget, name] : cases) {
        SCOPED_TRACE(name.toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
}

} // namespace
} // namespace tarnwick

namespace tarnwick::test {
namespace {

// A label standing for a button that has nothing to say (no caption, no
// name) is passed by Tab and reads as text, not as a nameless button; once
// it has a caption it is a button named by it that Tab reaches.
TEST(LabelButtonTest, ALabelWithNothingToSayIsNoNamelessButtonInTheTabOrder)
{
    EnsureQtApplication();
    Form form;
    Label label(form);
    label.SetActsAsButton("");
    EXPECT_EQ(label.Widget()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label.Widget())->role(), QAccessible::StaticText);
    // A caption alone is enough to make it a named button that takes the focus; clearing the
    // caption takes the focus away again.
    label.SetCaption("Archive");
    EXPECT_EQ(label.Widget()->focusPolicy(), Qt::StrongFocus);
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(label.Widget());
    EXPECT_EQ(named->role(), QAccessible::Button);
    EXPECT_EQ(named->text(QAccessible::Name), "Archive");
    label.SetCaption("");
    EXPECT_EQ(label.Widget()->focusPolicy(), Qt::NoFocus);

    Label glyph(form, "r");
    // The second argument false makes the glyph no tab stop, while its name still makes it a
    // button to assistive technology.
    glyph.SetActsAsButton("Stop copying", false);
    EXPECT_EQ(glyph.Widget()->focusPolicy(), Qt::NoFocus) << "a glyph that is no tab stop never takes the focus";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(glyph.Widget())->role(), QAccessible::Button);
}

} // namespace
} // namespace tarnwick::test
