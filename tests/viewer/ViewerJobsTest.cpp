// The viewer's loads and saves run beside the window: a load returns at
// once, a newer load or a close drops an older one's result, a save holds
// the loads and the close that would replace the text it writes, and a
// viewer that goes while its work runs stops and waits for it.
#include "tests/viewer/BigTextFixture.h"
#include "tests/viewer/ViewerFixture.h"

#include "tests/support/WidgetEvents.h"

#include <QBuffer>
#include <QImage>

#include <functional>

namespace tarnwick {
namespace {

class ViewerJobsTest : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        files.CreateFile("a.txt", "first text\n");
        files.CreateFile("b.bin", "ABC");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        files.CreateFile("c.png", png.toStdString());
        // Shown from a map: a scan follows it beside the window.
        test::WritePieces(files.Disk("d.log"), {{0, "big\n"}, {test::Mapped - 4, "end\n"}});
    }

    // Each kind of load, and what the viewer shows once it has the window.
    struct Load {
        const char* name;
        std::function<void(Viewer&)> start;
        std::function<void(Viewer&)> check;
    };
    static std::vector<Load> Loads()
    {
        return {
            {"text",
             [](Viewer& viewer) {
                 std::int16_t editable = -1;
                 viewer.LoadTextFile("C:\\a.txt", editable);
             },
             [](Viewer& viewer) {
                 EXPECT_EQ(viewer.Form.Caption(), "C:\\a.txt");
                 EXPECT_EQ(viewer.Text.Text(), "first text\n");
                 EXPECT_TRUE(viewer.Text.Visible());
                 EXPECT_TRUE(viewer.SaveBut.Visible());
             }},
            {"raw dump",
             [](Viewer& viewer) {
                 std::int32_t size = 3;
                 viewer.LoadRaw("C:\\b.bin", size, 1);
             },
             [](Viewer& viewer) {
                 EXPECT_EQ(viewer.Form.Caption(), "C:\\b.bin");
                 EXPECT_EQ(viewer.Text.Text(), "65 66 67 ");
                 EXPECT_FALSE(viewer.SaveBut.Visible());
                 EXPECT_EQ(viewer.Loading(), 0);
             }},
            {"picture", [](Viewer& viewer) { viewer.LoadPic("C:\\c.png"); },
             [](Viewer& viewer) {
                 EXPECT_EQ(viewer.Form.Caption(), "C:\\c.png");
                 EXPECT_TRUE(viewer.Image1.Visible());
                 EXPECT_FALSE(viewer.Text.Visible());
             }},
            {"big text",
             [](Viewer& viewer) {
                 std::int16_t editable = -1;
                 viewer.LoadTextFile("C:\\d.log", editable);
             },
             [](Viewer& viewer) {
                 EXPECT_EQ(viewer.Form.Caption(), "C:\\d.log");
                 EXPECT_EQ(viewer.Text.Line(0), "big");
                 EXPECT_FALSE(viewer.Text.Locked()) << "every line found";
                 EXPECT_EQ(viewer.SavePath(), "C:\\d.log");
             }},
        };
    }
};

TEST_F(ViewerJobsTest, EveryLoadReturnsAtOnceAndTheNewestHasTheWindow)
{
    for (const Load& first : Loads()) {
        for (const Load& second : Loads()) {
            SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
            const auto viewer = Open();
            first.start(*viewer);
            EXPECT_TRUE(viewer->Busy()) << "the first load runs beside the window";
            second.start(*viewer);
            test::FinishJobs(*viewer);
            second.check(*viewer);
            EXPECT_EQ(desktop.Beeps, 0);
            EXPECT_TRUE(desktop.Messages.empty());
        }
    }
}

TEST_F(ViewerJobsTest, AViewerClosedOrGoneWhileItLoadsShowsNothingAndWaitsForItsWork)
{
    for (const Load& load : Loads()) {
        SCOPED_TRACE(load.name);
        auto viewer = Open();
        load.start(*viewer);
        viewer->Form.Close();
        test::FinishJobs(*viewer);
        EXPECT_FALSE(viewer->Form.IsShown());
        EXPECT_EQ(viewer->Form.Caption(), "");
        EXPECT_EQ(viewer->Text.Text(), "Text1");
        EXPECT_FALSE(viewer->Text.Visible());
        EXPECT_TRUE(viewer->Image1.GetPicture().IsEmpty());
        // Gone with its work under way: the work is stopped and waited for.
        load.start(*viewer);
        viewer.reset();
        EXPECT_TRUE(desktop.Messages.empty());
    }
}

TEST_F(ViewerJobsTest, ASaveHoldsTheLoadsAndTheCloseThatWouldReplaceItsText)
{
    files.CreateFile("t.txt", "line\n");
    const auto before = Snapshot();
    const auto viewer = Open();
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\t.txt", editable);
    test::FinishJobs(*viewer);
    test::Type(viewer->Text.Widget(), "!");
    viewer->SaveBut_Click();
    ASSERT_TRUE(viewer->Busy()) << "the save runs beside the window";
    EXPECT_TRUE(viewer->Text.Locked());
    for (const Load& load : Loads()) {
        SCOPED_TRACE(load.name);
        load.start(*viewer);
        EXPECT_EQ(viewer->Form.Caption(), "C:\\t.txt") << "held while the save runs";
    }
    viewer->Form.Close();
    EXPECT_TRUE(viewer->Form.IsShown()) << "the close is held too";
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty()) << "nothing was asked meanwhile";
    EXPECT_EQ(files.ReadFile("t.txt"), "!line\n");
    auto expected = before;
    expected["in:t.txt"] = expected["in:t.txt"].substr(0, expected["in:t.txt"].find('\n') + 1) + "!line\n";
    EXPECT_EQ(Snapshot(), expected) << "one save, nothing else written";
    EXPECT_EQ(viewer->Text.Text(), "!line\n");
    EXPECT_FALSE(viewer->Text.Locked());
    EXPECT_FALSE(viewer->HasUnsavedEdits());
    // Once it is written, a load goes on as ever.
    Loads()[1].start(*viewer);
    test::FinishJobs(*viewer);
    Loads()[1].check(*viewer);
}

} // namespace
} // namespace tarnwick
