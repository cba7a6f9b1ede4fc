// F1, F2 and F5 in the main window, each on its own, and RefreshTree.
#include "app/Main.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"
#include "tests/support/WidgetEvents.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::YieldUntil;

class KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureQtApplication();
        // The factory's lambda captures this and calls files.Drives() only when the service is
        // made, so it relies on files outliving main; files and desktop are declared before main,
        // so main is destroyed first.
        main = std::make_unique<Main>(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
        main->Show();
        // YieldUntil lets events run until the form reports it is shown; if that never happens,
        // the ASSERT ends SetUp and the test body is skipped.
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    }

    // The window as it stands after the user opened C:\Docs and copied a file.
    void OpenAFolder()
    {
        // Nodes is 1-based and start-up puts A: first, so index 2 is the C: root.
        TreeNode* c = main->Tree.Nodes(2);
        TreeNode* docs = main->Tree.Nodes.Add(c, Relationship::Child, "C:\\Docs", "Docs");
        // A second, empty-keyed node under Docs brings the tree to four nodes (A:, C:, Docs and
        // this one), the count that later tests use to show no rebuild took place.
        main->Tree.Nodes.Add(docs, Relationship::Child, "", "Docs");
        c->SetExpanded(true);
        main->FileList.ListItems.Clear();
        main->FileList.ListItems.Add("C:\\a.txt", "a.txt");
        main->FileList.ListItems.Add("C:\\b.txt", "b.txt");
        // All four folder buttons are turned on, so F5 can be seen turning off three of them while
        // Create stays on.
        for (Button* button : {&main->CreateFol, &main->FolCopyBut, &main->PasteBut, &main->FolDelBut})
            button->SetEnabled(true);
        // FolderPath, PasteTarget and ClipItem are given values so that the F5 test can show they
        // survive a rebuild.
        main->State.FolderPath = "C:\\Docs\\";
        main->State.PasteTarget = "C:\\Docs\\";
        main->State.ClipItem = (ClipboardItem{ClipKind::File, "C:\\a.txt"});
    }

    std::vector<std::string> TreeTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& node : main->Tree.Nodes)
            texts.push_back(node->Text());
        return texts;
    }

    std::vector<std::string> ListKeys() const
    {
        std::vector<std::string> keys;
        for (const auto& item : main->FileList.ListItems)
            keys.push_back(item->Key());
        return keys;
    }

    bool ListEditorOpen() const
    {
        // The in-place label editor shows up as a QLineEdit child of the list's widget; it counts
        // as open only while visible.
        auto* editor = main->FileList.Widget()->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    }

    test::TempTree files;
    test::ScriptedDesktop desktop;
    std::unique_ptr<Main> main;
};

TEST_F(KeysTest, F5RebuildsTheRootsAndDisablesFolderCommandsButKeepsTheRest)
{
    OpenAFolder();
    // Form_KeyDown is called directly with no shift state, which bypasses widget focus and event
    // delivery.
    main->Form_KeyDown(KeyF5, 0);

    // After the rebuild only the two start-up roots remain, and Docs with its child is gone.
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"A: (Not Ready)", "C: System"}));
    EXPECT_FALSE(main->Tree.Nodes(2)->Expanded());
    EXPECT_FALSE(main->FolCopyBut.Enabled());
    EXPECT_FALSE(main->PasteBut.Enabled());
    EXPECT_FALSE(main->FolDelBut.Enabled());
    EXPECT_TRUE(main->CreateFol.Enabled());
    // The file list, the paths and the clipboard item must come through unchanged, so F5 rebuilds
    // only the tree and the folder buttons.
    EXPECT_EQ(ListKeys(), (std::vector<std::string>{"C:\\a.txt", "C:\\b.txt"}));
    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\");
    EXPECT_EQ(main->State.PasteTarget, "C:\\Docs\\");
    EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::File, "C:\\a.txt"}));
    EXPECT_FALSE(ListEditorOpen());
}

TEST_F(KeysTest, F5PressedInTheTreeReachesTheWindowFirst)
{
    OpenAFolder();
    main->Tree.Widget()->setFocus();
    // The key goes as a real event to the focused tree widget; the form has KeyPreview set, and
    // the two-node count shows the window's F5 handling ran.
    test::PressKey(main->Tree.Widget(), Qt::Key_F5);
    EXPECT_EQ(main->Tree.Nodes.Count(), 2);
    EXPECT_FALSE(main->PasteBut.Enabled());
}

TEST_F(KeysTest, F1ShowsTheAboutBoxModallyAndNothingElse)
{
    OpenAFolder();
    const auto before = TreeTexts();
    std::string caption;
    // The callback runs while the modal is up: it records the title and clicks near the
    // bottom-right corner, which the check below expects to close the box; *seen tells whether it
    // ran at all.
    const auto seen = test::WhenModalShown([&](QWidget* modal) {
        caption = modal->windowTitle().toStdString();
        test::Click(modal, QPoint(modal->width() - 5, modal->height() - 5));
    });
    // F1 is sent to the list widget, not the form, so the window's key preview must catch it.
    test::PressKey(main->FileList.Widget(), Qt::Key_F1);
    EXPECT_TRUE(*seen);
    EXPECT_EQ(caption, "About Tarnwick");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a click closed it";
    EXPECT_EQ(TreeTexts(), before);
    EXPECT_TRUE(main->PasteBut.Enabled());
    EXPECT_FALSE(ListEditorOpen());
}

TEST_F(KeysTest, F2RenamesTheSelectedListItemAndNothingElse)
{
    OpenAFolder();
    const auto seen = test::WhenModalShown([](QWidget* modal) { modal->close(); });
    // Index 2 is b.txt, the second item added by OpenAFolder.
    main->FileList.SetSelectedItem(main->FileList.ListItems(2));
    main->Form_KeyDown(KeyF2, 0);
    EXPECT_TRUE(ListEditorOpen());
    EXPECT_EQ(main->Tree.Nodes.Count(), 4) << "no rebuild";
    EXPECT_TRUE(main->PasteBut.Enabled());
    // Pending events run first, so an About box posted late would still set seen before the check.
    YieldNow();
    EXPECT_FALSE(*seen) << "no About box";
    // Escape ends the open edit before teardown.
    test::PressKey(main->FileList.Widget()->findChild<QLineEdit*>(), Qt::Key_Escape);
}

TEST_F(KeysTest, OtherKeysDoNothing)
{
    OpenAFolder();
    const auto seen = test::WhenModalShown([](QWidget* modal) { modal->close(); });
    // Each code is sent once plain and once with ShiftMask; none of them may open a modal, rebuild
    // the tree or start an edit.
    for (int key : {int(KeyF3), int(KeyF4), int(KeyReturn), 65, 124}) {
        SCOPED_TRACE(key);
        main->Form_KeyDown(key, 0);
        main->Form_KeyDown(key, ShiftMask);
    }
    YieldNow();
    EXPECT_FALSE(*seen);
    EXPECT_EQ(main->Tree.Nodes.Count(), 4);
    EXPECT_FALSE(ListEditorOpen());
}

} // namespace
} // namespace tarnwick
