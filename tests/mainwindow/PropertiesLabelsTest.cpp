// Clicks on the size and attribute labels open the properties dialog for the
// selected file, and do nothing while no file is selected.
#include "app/Main.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/Jobs.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"
#include "tests/support/WidgetEvents.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace tarnwick {
namespace {

using test::YieldUntil;

class PropertiesLabelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureQtApplication();
        files.CreateFile("report.txt", "twelve bytes");
        main = std::make_unique<Main>(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
        main->Show();
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    }

    // Lists C:\ and clicks the file's item, as the user does.
    void SelectReport()
    {
        main->PopulateFileList("C:\\");
        test::Settle(*main);
        ListItem* item = main->FileList.ListItems.Find("C:\\report.txt");
        ASSERT_NE(item, nullptr);
        main->FileList_ItemClick(item);
        test::Settle(*main);
        ASSERT_NE(main->State.SelFile, nullptr);
    }

    // Clicks `label` as the user would. A dialog that comes up is read and
    // closed from inside its modal loop; returns its title and the path it
    // showed, or nothing when no dialog came up.
    std::optional<std::pair<std::string, std::string>> ClickAndClose(Label& label)
    {
        std::optional<std::pair<std::string, std::string>> seen;
        // The dialog comes up once the file's look has been read.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen)
                return;
            seen.emplace(modal->windowTitle().toStdString(),
                         main->Properties ? main->Properties->FilePath.Caption() : "");
            modal->close();
        });
        poll.start();
        test::Click(label.Widget(), label.Widget()->rect().center());
        test::Settle(*main);
        YieldNow();
        return seen;
    }

    test::TempTree files;
    test::ScriptedDesktop desktop;
    std::unique_ptr<Main> main;
};

TEST_F(PropertiesLabelsTest, EitherLabelShowsTheSelectedFilesProperties)
{
    SelectReport();
    for (Label* label : {&main->Sizelbl, &main->Attriblbl}) {
        SCOPED_TRACE(label == &main->Sizelbl ? "Sizelbl" : "Attriblbl");
        const auto seen = ClickAndClose(*label);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->first, "Properties");
        EXPECT_EQ(seen->second, "C:\\report.txt");
        EXPECT_FALSE(main->Properties->Form.IsShown());
    }
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(main->State.SelFile->Attributes() & ReadOnly, 0) << "closed unchanged";
}

TEST_F(PropertiesLabelsTest, WithNoFileSelectedTheLabelsDoNothing)
{
    // At start-up, and after a listing, which empties SelFile.
    for (bool selectedBefore : {false, true}) {
        SCOPED_TRACE(selectedBefore ? "after a listing" : "at start-up");
        if (selectedBefore) {
            SelectReport();
            main->PopulateFileList("C:\\");
            test::Settle(*main);
        }
        for (Label* label : {&main->Sizelbl, &main->Attriblbl})
            EXPECT_FALSE(ClickAndClose(*label).has_value());
        EXPECT_EQ(main->Properties, nullptr);
        EXPECT_TRUE(desktop.Messages.empty());
        EXPECT_EQ(desktop.Beeps, 0);
    }
}

} // namespace
} // namespace tarnwick
