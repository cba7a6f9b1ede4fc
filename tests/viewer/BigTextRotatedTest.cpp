// A big text whose file another program cuts short or rewrites while it is
// shown (a log rotated under the viewer): noticed on a scroll or at the
// timer, and shown again from the file as it is now, the window answering
// throughout; edits pending then are kept, and the save asks and names it.
#include "tests/viewer/BigTextFixture.h"

#include "tests/support/WidgetEvents.h"

#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <vector>

namespace tarnwick {
namespace {

using test::Differs;
using test::Mapped;
using test::Piece;
using test::Type;
using test::WritePieces;

using Clock = std::chrono::steady_clock;

class BigTextRotatedTest : public test::BigTextFixture {
protected:
    // Runs the window until `condition` holds (at most ten seconds).
    static bool RunUntil(const std::function<bool()>& condition)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!condition() && Clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!condition())
                usleep(5000);
        }
        return condition();
    }

    // Runs the window for `ms` milliseconds, for what a timer does meanwhile.
    static void RunFor(int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        RunUntil([&] { return Clock::now() >= until; });
    }

    static std::vector<Piece> Log()
    {
        std::string head;
        for (int i = 0; i < 2000; ++i)
            head += "entry " + std::to_string(i) + "\n";
        std::string tail;
        for (int i = 0; i < 2000; ++i)
            tail += "late " + std::to_string(i) + "\n";
        return {{0, head}, {Mapped + (26u << 20), tail}};
    }

    // Cuts the file to nothing and writes `bytes`, as a log's rotation does.
    void Rotate(const std::string& relative, const std::string& bytes)
    {
        std::ofstream(files.Disk(relative), std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(BigTextRotatedTest, ALogCutShortAndRewrittenWhileShownIsShownAgainAndTheWindowAnswersThroughout)
{
    WritePieces(files.Disk("app.log"), Log());
    const auto viewer = OpenEditable("app.log");
    LongTextView& view = ViewOf(*viewer);
    ASSERT_EQ(viewer->Text.LineCount(), 4001u);
    test::PressKey(&view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(viewer->Text.Caret().Line, 4000u);

    // A timer stands for the user's posted events: the longest wait between
    // its ticks is how long the window did not answer.
    Clock::duration longest{};
    auto last = Clock::now();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start(10);

    Rotate("app.log", "new\nlog\n");
    const auto before = Snapshot();
    for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_PageUp, Qt::NoModifier}, {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_PageDown, Qt::NoModifier}}) {
        test::PressKey(&view, key, modifiers);
        EXPECT_FALSE(view.grab().isNull());
        RunUntil([&] { return viewer->Text.LineCount() == 3; });
    }
    ASSERT_TRUE(RunUntil([&] { return viewer->Text.LineCount() == 3 && !viewer->Text.Locked(); }));
    last = Clock::now();
    RunFor(300); // the ticks go on a while
    ticks.stop();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 1000);

    // The file as it is now, with a short message; nothing written.
    EXPECT_EQ(viewer->Text.Line(0), "new");
    EXPECT_EQ(viewer->Text.Line(1), "log");
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
    EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\app.log"), std::string::npos);
    EXPECT_NE(desktop.Messages[0].Prompt.find("shown again"), std::string::npos) << desktop.Messages[0].Prompt;
    EXPECT_EQ(Snapshot(), before);
    // The file can be edited and saved as it is now, without a question.
    viewer->Text.SetCaret({1, 3});
    Type(viewer->Text.Widget(), "!");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(files.ReadFile("app.log"), "new\nlog!\n");
}

TEST_F(BigTextRotatedTest, EditsPendingWhenTheFileIsCutShortAreKeptAndTheSaveSaysWhatChanged)
{
    WritePieces(files.Disk("edited.log"), Log());
    const auto viewer = OpenEditable("edited.log");
    viewer->Text.SetCaret({0, 5});
    Type(viewer->Text.Widget(), "!");
    Rotate("edited.log", "rotated\n");
    // At the timer, without a scroll.
    ASSERT_TRUE(RunUntil([&] { return !desktop.Messages.empty(); }));
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
    EXPECT_NE(desktop.Messages[0].Prompt.find("cut short"), std::string::npos) << desktop.Messages[0].Prompt;
    EXPECT_NE(desktop.Messages[0].Prompt.find("kept"), std::string::npos);
    EXPECT_TRUE(viewer->HasUnsavedEdits());
    EXPECT_EQ(viewer->Text.Line(0), "entry! 0");
    // Scrolling on says it no more.
    test::PressKey(&ViewOf(*viewer), Qt::Key_End, Qt::ControlModifier);
    RunFor(1200);
    EXPECT_EQ(desktop.Messages.size(), 1u);

    // The save asks, naming what changed; nothing is written from what is gone.
    const auto before = Snapshot();
    desktop.MsgAnswers = {MsgResult::Yes};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 3u);
    EXPECT_EQ(desktop.Messages[1].Buttons, MsgButtons::YesNo);
    EXPECT_NE(desktop.Messages[1].Prompt.find("cut short"), std::string::npos) << desktop.Messages[1].Prompt;
    EXPECT_EQ(desktop.Messages[2].Buttons, MsgButtons::OkOnly);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());
}

} // namespace
} // namespace tarnwick
