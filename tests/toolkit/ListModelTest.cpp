// The list's item model under Qt's model tester, through adds in bursts,
// removals, renames and clearing, and the view told of a burst at once.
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
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    for (int i = 0; i < 1000; ++i)
        list.ListItems.Add("C:\\f" + std::to_string(i), "f" + std::to_string(i));
    EXPECT_EQ(list.ListItems.Count(), 1000);
    ASSERT_TRUE(YieldUntil([&] { return model->rowCount() == 1000; }));
    EXPECT_EQ(inserted.count(), 1) << "a burst of adds reaches the view at once";
    EXPECT_EQ(model->index(999, 0).data().toString(), QString("f999"));

    // A selection or an edit tells the view of pending items first.
    ListItem* late = list.ListItems.Add("C:\\late", "late");
    list.SetSelectedItem(late);
    EXPECT_EQ(model->rowCount(), 1001);
    EXPECT_EQ(list.SelectedItem(), late);

    list.ListItems(3)->SetText("renamed");
    EXPECT_EQ(model->index(2, 0).data().toString(), QString("renamed"));
    list.ListItems(3)->SetKey("C:\\renamed");
    EXPECT_EQ(list.ListItems.Find("C:\\renamed"), list.ListItems(3));
    EXPECT_EQ(list.ListItems.Find("C:\\f2"), nullptr);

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

} // namespace
} // namespace tarnwick
