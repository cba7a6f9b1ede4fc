// The list's item model under Qt's model tester, through adds in bursts,
// removals, renames and clearing, and the view told of a burst at once.
#include "common/PlatformError.h"
#include "tests/support/QtTestApp.h"
#include "toolkit/WindowToolkit.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::YieldUntil;

TEST(ListModelTest, TheModelKeepsQtsRulesThroughEveryChange)
{
    test::EnsureQtApplication();
    Form form;
    ListView list{form};
    list.Move(0, 0, 4000, 3000);
    QAbstractItemModel* model = static_cast<QListView*>(list.Widget())->model();
    // In fatal mode the tester stops the test at the first change that breaks Qt's item model
    // rules.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    for (int i = 0; i < 1000; ++i)
        list.ListItems.Add("C:\\f" + std::to_string(i), "f" + std::to_string(i));
    EXPECT_EQ(list.ListItems.Count(), 1000);
    // The thousand adds count at once in ListItems, but the rows reach the model only as the event
    // loop runs, and as one insertion.
    ASSERT_TRUE(YieldUntil([&] { return model->rowCount() == 1000; }));
    EXPECT_EQ(inserted.count(), 1) << "a burst of adds reaches the view at once";
    EXPECT_EQ(model->index(999, 0).data().toString(), QString("f999"));

    // A selection or an edit tells the view of pending items first.
    ListItem* late = list.ListItems.Add("C:\\late", "late");
    // Selecting an item not yet announced makes the model show it at once, with no yield, so 1000
    // rows become 1001.
    list.SetSelectedItem(late);
    EXPECT_EQ(model->rowCount(), 1001);
    EXPECT_EQ(list.SelectedItem(), late);

    // ListItems counts from 1 while model rows count from 0, so item 3 is row 2, and after SetKey
    // its old key C:\f2 is no longer found.
    list.ListItems(3)->SetText("renamed");
    EXPECT_EQ(model->index(2, 0).data().toString(), QString("renamed"));
    list.ListItems(3)->SetKey("C:\\renamed");
    EXPECT_EQ(list.ListItems.Find("C:\\renamed"), list.ListItems(3));
    EXPECT_EQ(list.ListItems.Find("C:\\f2"), nullptr);

    // Removing item 1, f0, shifts each later item down: the old item 2 now has index 1, and row 0
    // shows f1.
    list.ListItems.Remove(1);
    EXPECT_EQ(model->rowCount(), 1000);
    EXPECT_EQ(list.ListItems(1)->Index(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), QString("f1"));

    list.ListItems.Add("C:\\pending", "pending");
    list.ListItems.Clear();
    EXPECT_EQ(model->rowCount(), 0);
    YieldNow(); // a queued announcement finds nothing to add
    YieldNow();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST(ListModelTest, InsertsAndMovesKeepIndexesKeysTheSelectionAndQtsRules)
{
    test::EnsureQtApplication();
    Form form;
    ListView list{form};
    list.Move(0, 0, 4000, 3000);
    auto* view = static_cast<QListView*>(list.Widget());
    QAbstractItemModel* model = view->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char* name : {"b", "d", "f"})
        list.ListItems.Add(std::string("C:\\") + name, name);
    const auto texts = [&] {
        std::string shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown += model->index(row, 0).data().toString().toStdString();
        std::string items;
        for (const auto& item : list.ListItems)
            items += item->Text() + std::to_string(item->Index());
        return shown + "|" + items;
    };

    // Inserted among items not yet announced: the view hears of all in order.
    list.ListItems.Insert(1, "C:\\a", "a");
    list.ListItems.Insert(3, "C:\\c", "c");
    list.ListItems.Insert(6, "C:\\g", "g");
    // The string is the model's rows, then each item's text with its index, so a is 1, b 2, and so
    // on.
    EXPECT_EQ(texts(), "abcdfg|a1b2c3d4f5g6");
    EXPECT_EQ(list.ListItems.Find("C:\\c"), list.ListItems(3));
    // Insert takes a position from 1 to Count() + 1; with six items 7 would append, so 8 throws,
    // and a key already held throws too.
    EXPECT_THROW(list.ListItems.Insert(8, "C:\\x", "x"), PlatformError);
    EXPECT_THROW(list.ListItems.Insert(1, "C:\\a", "again"), PlatformError);

    ListItem* d = list.ListItems(4);
    list.SetSelectedItem(d);
    // Moving keeps the item and the selection on it; after a move to 6, the last place, the view's
    // current row is 5.
    list.ListItems.Move(d, 1);
    EXPECT_EQ(texts(), "dabcfg|d1a2b3c4f5g6");
    EXPECT_EQ(list.SelectedItem(), d);
    list.ListItems.Move(d, 6);
    EXPECT_EQ(texts(), "abcfgd|a1b2c3f4g5d6");
    EXPECT_EQ(list.SelectedItem(), d);
    EXPECT_EQ(view->currentIndex().row(), 5);
    list.ListItems.Move(d, 6);
    // Moving to 6 again leaves it where it is, while 7 is past the end and throws; an insert
    // before it then raises its index to 7 and keeps it selected.
    EXPECT_THROW(list.ListItems.Move(d, 7), PlatformError);
    list.ListItems.Insert(1, "C:\\0", "0");
    EXPECT_EQ(list.SelectedItem(), d);
    EXPECT_EQ(d->Index(), 7);
}

} // namespace
} // namespace tarnwick
