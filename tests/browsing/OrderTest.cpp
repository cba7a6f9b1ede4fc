// The order names are shown in: the rule itself as a table, and the tree and
// the list following it after an expansion, a click and a rename.
#include "tests/browsing/BrowsingFixture.h"

#include "fs/NameOrder.h"

#include <QTreeWidget>

namespace tarnwick::test {
namespace {

struct OrderCase {
    const char* Locale;
    const char* First;
    const char* Second; // shown after First
};

TEST(NameOrderTest, PairsGoInTheOrderPeopleReadThem)
{
    const OrderCase cases[] = {
        // Letter case is ignored.
        {"en_US", "apple", "Banana"},
        {"en_US", "B2.txt", "c.txt"},
        {"en_US", "a10.txt", "B2.txt"},
        // Digits are numbers.
        {"en_US", "a2.txt", "a10.txt"},
        {"en_US", "file9", "file10"},
        {"en_US", "track 2.mp3", "track 10.mp3"},
        {"en_US", "1", "2"},
        {"en_US", "9", "10"},
        {"en_US", "v1.9", "v1.10"},
        // Accents go with their letter, after it, before the next.
        {"en_US", "e", "\xC3\xA9"},     // e, é
        {"en_US", "\xC3\xA9", "f"},     // é, f
        {"en_US", "resume", "r\xC3\xA9sum\xC3\xA9"},
        {"en_US", "r\xC3\xA9sum\xC3\xA9", "resumes"},
        // In Swedish ä is a letter of its own after z; in German it is an a.
        {"sv_SE", "z", "\xC3\xA4"},
        {"de_DE", "\xC3\xA4", "b"},
        // A leading dot goes before letters and digits.
        {"en_US", ".profile", "0"},
        {"en_US", ".profile", "a"},
        {"en_US", ".bashrc", ".profile"},
        // Names equal but for case follow each other in byte order.
        {"en_US", "A.txt", "a.txt"},
        {"en_US", "README", "readme"},
        {"en_US", "a.txt", "B.txt"},
    };
    for (const OrderCase& each : cases) {
        SCOPED_TRACE(std::string(each.Locale) + ": " + each.First + " before " + each.Second);
        const NameOrder order(each.Locale);
        EXPECT_TRUE(order.Before(each.First, each.Second));
        EXPECT_FALSE(order.Before(each.Second, each.First));
        EXPECT_FALSE(order.Before(each.First, each.First));
        // The sort keys give the same order as the comparison.
        const std::vector<std::string> names{each.Second, each.First};
        EXPECT_EQ(order.Order(2, [&](std::size_t i) { return names[i]; }), (std::vector<std::size_t>{1, 0}));
    }
}

TEST(NameOrderTest, AWholeFolderSortsByOneKeyPerName)
{
    std::vector<std::string> names{"c.txt", "b10.txt", "a10.txt", "B2.txt", "a2.txt", "a1.txt", ".hidden", "A1.txt"};
    int made = 0;
    const NameOrder order("en_US");
    const std::vector<std::size_t> sorted = order.Order(names.size(), [&](std::size_t i) {
        ++made;
        return names[i];
    });
    std::vector<std::string> shown;
    for (std::size_t i : sorted)
        shown.push_back(names[i]);
    EXPECT_EQ(shown, (std::vector<std::string>{".hidden", "A1.txt", "a1.txt", "a2.txt", "a10.txt", "B2.txt", "b10.txt",
                                               "c.txt"}));
    // One name per key, and a second look only to settle the one tie.
    EXPECT_LE(made, static_cast<int>(names.size()) + 4);
}

TEST(NameOrderTest, TheUsersOwnLocaleStillReadsNumbersWhenItIsC)
{
    // Tests run under C.UTF-8 or POSIX; the order is the same rule there.
    const NameOrder order;
    EXPECT_TRUE(order.Before("a2", "a10"));
    EXPECT_TRUE(order.Before("a", "B"));
    EXPECT_TRUE(order.Before("e", "\xC3\xA9"));
    // Bytes that are no UTF-8 still order, and both ways agree.
    EXPECT_NE(order.Before("\xFF", "\xFE"), order.Before("\xFE", "\xFF"));
}

class OrderShownTest : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        for (const char* name : {"a1.txt", "a2.txt", "a10.txt", "B2.txt", "b10.txt", "c.txt", ".dot"})
            files.CreateFile(std::string("Docs/") + name, name);
        for (const char* name : {"zeta", "Alpha", "beta10", "beta9", "\xC3\x89t\xC3\xA9"}) // Été
            files.CreateDir(std::string(name) + "/inner");
        main = Start();
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (const auto& item : main->FileList.ListItems)
            texts.push_back(item->Text());
        return texts;
    }
    std::vector<std::string> Folders(TreeNode* node) const
    {
        std::vector<std::string> texts;
        for (TreeNode* child = node->Child(); child; child = child->Next())
            texts.push_back(child->Text());
        return texts;
    }
    // The texts the widget shows under `node`, top to bottom.
    std::vector<std::string> Shown(TreeNode* node) const
    {
        auto* tree = static_cast<QTreeWidget*>(main->Tree.Widget());
        QTreeWidgetItem* item = tree->findItems(QString::fromStdString(node->Text()), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        std::vector<std::string> texts;
        for (int i = 0; item && i < item->childCount(); ++i)
            texts.push_back(item->child(i)->text(0).toStdString());
        return texts;
    }
};

TEST_F(OrderShownTest, TheTreeAndTheListShowNamesInOrder)
{
    TreeNode* root = Open("C:\\");
    const std::vector<std::string> folders{"Alpha", "beta9", "beta10", "Docs", "\xC3\x89t\xC3\xA9", "zeta"};
    EXPECT_EQ(Folders(root), folders);
    EXPECT_EQ(Shown(root), folders);

    Open("C:\\Docs");
    EXPECT_EQ(Listed(), (std::vector<std::string>{".dot", "a1.txt", "a2.txt", "a10.txt", "B2.txt", "b10.txt", "c.txt"}));
    EXPECT_EQ(main->Sizelbl.Caption(), "7 Files: 41 Bytes");
}

TEST_F(OrderShownTest, ARenamedFileMovesToItsPlaceAndStaysSelected)
{
    Open("C:\\Docs");
    ListItem* item = Item("C:\\Docs\\c.txt");
    main->FileList_ItemClick(item);
    Settle(*main);
    main->FileList_AfterLabelEdit(item, "a3.txt");
    Settle(*main);
    EXPECT_EQ(Listed(), (std::vector<std::string>{".dot", "a1.txt", "a2.txt", "a3.txt", "a10.txt", "B2.txt", "b10.txt"}));
    EXPECT_EQ(item->Key(), "C:\\Docs\\a3.txt");
    EXPECT_EQ(item->Index(), 4);
    EXPECT_EQ(main->FileList.SelectedItem(), item);
    // The moved item still answers a second click with a rename.
    EXPECT_EQ(main->State.LastItemIndex, item->Index());

    // And back to the end, past everything.
    main->FileList_AfterLabelEdit(item, "Zulu");
    Settle(*main);
    EXPECT_EQ(Listed().back(), "Zulu");
    EXPECT_EQ(main->FileList.SelectedItem(), item);
    EXPECT_EQ(files.ReadFile("Docs/Zulu"), "c.txt");
}

TEST_F(OrderShownTest, ARenamedFolderMovesToItsPlaceKeepingWhatIsOpenBelowIt)
{
    TreeNode* root = Open("C:\\");
    TreeNode* zeta = Open("C:\\zeta");
    ASSERT_NE(zeta, nullptr);
    ASSERT_TRUE(zeta->Expanded());
    main->Tree_AfterLabelEdit(zeta, "beta2");
    Settle(*main);
    const std::vector<std::string> folders{"Alpha", "beta2", "beta9", "beta10", "Docs", "\xC3\x89t\xC3\xA9"};
    EXPECT_EQ(Folders(root), folders);
    EXPECT_EQ(Shown(root), folders);
    EXPECT_EQ(zeta->Key(), "C:\\beta2");
    EXPECT_TRUE(zeta->Expanded());
    auto* tree = static_cast<QTreeWidget*>(main->Tree.Widget());
    QTreeWidgetItem* shown = tree->findItems("beta2", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isExpanded());
    EXPECT_EQ(shown->childCount(), 1);
    EXPECT_EQ(main->Tree.SelectedItem(), zeta);
    EXPECT_EQ(main->State.FolderPath, "C:\\beta2\\");
}

} // namespace
} // namespace tarnwick::test
