// A list made to match a new set of keys in one change: the items that stay
// are the same items with their selection and edit, the view hears one
// layout change and no row-by-row events, and a cleared or replaced list
// expires the lives of the items that went.
#include "common/PlatformError.h"
#include "tests/support/QtTestApp.h"
#include "toolkit/WindowToolkit.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QListView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

using test::YieldUntil;

std::vector<ListItemSpec> Specs(const std::vector<std::string>& names)
{
    static std::map<std::string, std::string> keys;
    std::vector<ListItemSpec> specs;
    for (const std::string& name : names) {
        const std::string& key = keys.emplace(name, "C:\\" + name).first->second;
        specs.push_back({key, keys.emplace("text " + name, name).first->second});
    }
    return specs;
}

std::string Shown(const ListView& list)
{
    const QAbstractItemModel* model = static_cast<QListView*>(list.Widget())->model();
    std::string shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown += model->index(row, 0).data().toString().toStdString();
    std::string items;
    for (const auto& item : list.ListItems)
        items += item->Text() + std::to_string(item->Index());
    return shown + "|" + items;
}

TEST(ListReplaceTest, ItemsThatStayKeepThemselvesTheSelectionAndTheEditInOneChange)
{
    test::EnsureQtApplication();
    Form form;
    ListView list{form};
    list.Move(0, 0, 4000, 3000);
    form.Show();
    auto* view = static_cast<QListView*>(list.Widget());
    QAbstractItemModel* model = view->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);

    for (const char* name : {"b", "d", "f", "h"})
        list.ListItems.Add(std::string("C:\\") + name, name);
    ListItem* d = list.ListItems.Find("C:\\d");
    ListItem* f = list.ListItems.Find("C:\\f");
    const auto goneLife = list.ListItems.Find("C:\\b")->Life();
    const auto dLife = d->Life();
    list.SetSelectedItem(f);
    list.StartLabelEdit();
    ASSERT_TRUE(list.Editing());

    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy laidOut(model, &QAbstractItemModel::layoutChanged);
    // b goes, a, c and g come, h moves ahead of f (as a rename that sorts earlier).
    list.ListItems.Replace(Specs({"a", "c", "d", "g", "h", "f"}));

    EXPECT_EQ(Shown(list), "acdghf|a1c2d3g4h5f6");
    EXPECT_EQ(list.ListItems.Find("C:\\d"), d);
    EXPECT_FALSE(dLife.expired());
    EXPECT_TRUE(goneLife.expired());
    EXPECT_EQ(list.ListItems.Find("C:\\b"), nullptr);
    EXPECT_EQ(list.ListItems.Find("C:\\g")->Text(), "g");
    EXPECT_EQ(list.SelectedItem(), f);
    EXPECT_EQ(view->currentIndex().row(), 5);
    EXPECT_TRUE(list.Editing()) << "the edit in progress goes on";
    EXPECT_EQ(removed.count() + inserted.count() + moved.count(), 0);
    EXPECT_EQ(laidOut.count(), 1);
    EXPECT_EQ(accessible->childCount(), 6);

    // A key wanted twice changes nothing.
    EXPECT_THROW(list.ListItems.Replace(Specs({"a", "a"})), PlatformError);
    EXPECT_THROW(list.ListItems.Replace(Specs({"d", "x", "d"})), PlatformError);
    EXPECT_EQ(Shown(list), "acdghf|a1c2d3g4h5f6");

    // The edited item goes: the edit ends without a report.
    std::string reported;
    list.AfterLabelEdit = [&](ListItem* item, const std::string&) { reported = item->Text(); };
    list.ListItems.Replace(Specs({"a", "d"}));
    EXPECT_FALSE(list.Editing());
    YieldNow();
    EXPECT_EQ(reported, "");
    EXPECT_EQ(Shown(list), "ad|a1d2");
}

TEST(ListReplaceTest, ACurrentItemThatGoesLeavesTheCurrentWhereRowByRowRemovalWould)
{
    test::EnsureQtApplication();
    struct Case {
        std::vector<std::string> stay;
        std::string current; // the text of the item current after, "" for none
    };
    // The items are a..f with d current.
    const Case cases[] = {
        {{"a", "b", "c", "e", "f"}, "c"},
        {{"a", "e", "f"}, "a"},
        {{"e", "f"}, "e"},
        {{"f"}, "f"},
        {{"d", "e"}, "d"},
        {{}, ""},
    };
    for (const Case& each : cases) {
        Form form;
        ListView list{form};
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            list.ListItems.Add(std::string("C:\\") + name, name);
        list.SetSelectedItem(list.ListItems(4));
        int clicks = 0;
        list.ItemClick = [&](ListItem*) { ++clicks; };
        list.ListItems.Replace(Specs(each.stay));
        ListItem* current = list.SelectedItem();
        EXPECT_EQ(current ? current->Text() : "", each.current) << each.stay.size();
        EXPECT_EQ(clicks, 0) << "the program's own change is no click";
    }
}

TEST(ListReplaceTest, ABigListClearsWithEveryLifeHandedOutExpired)
{
    test::EnsureQtApplication();
    Form form;
    ListView list{form};
    for (int i = 0; i < 50000; ++i)
        list.ListItems.Add("C:\\f" + std::to_string(i), "f" + std::to_string(i));
    ASSERT_TRUE(YieldUntil([&] { return static_cast<QListView*>(list.Widget())->model()->rowCount() == 50000; }));
    std::vector<std::weak_ptr<const void>> lives;
    for (int index : {1, 2, 777, 49999, 50000})
        lives.push_back(list.ListItems(index)->Life());
    // A removed item's life expires with it and leaves the others' alone.
    list.ListItems.Remove(2);
    EXPECT_TRUE(lives[1].expired());
    EXPECT_FALSE(lives[0].expired());
    EXPECT_FALSE(lives[4].expired());
    lives.push_back(list.ListItems(100)->Life());

    list.ListItems.Clear();
    for (const auto& life : lives)
        EXPECT_TRUE(life.expired());
    EXPECT_EQ(list.ListItems.Count(), 0);
    EXPECT_EQ(static_cast<QListView*>(list.Widget())->model()->rowCount(), 0);
    // The keys are free again for a new listing.
    ListItem* again = list.ListItems.Add("C:\\f1", "f1");
    EXPECT_EQ(list.ListItems.Find("C:\\f1"), again);
    EXPECT_FALSE(again->Life().expired());
}

TEST(ListReplaceTest, ItemsMadeOnAnotherThreadAreShownInOneChangeWithTheirKeys)
{
    test::EnsureQtApplication();
    Form form;
    ListView list{form};
    list.Move(0, 0, 4000, 3000);
    form.Show();
    auto* view = static_cast<QListView*>(list.Widget());
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);

    // Made on a thread of their own, as a drive's thread makes a listing's items.
    ListBatch batch(list);
    std::thread([&] {
        batch.Reserve(3);
        for (const char* name : {"a", "b", "c"})
            batch.Add(std::string("C:\\") + name, name);
    }).join();
    EXPECT_THROW(batch.Add("C:\\b", "b again"), PlatformError);
    EXPECT_EQ(list.ListItems.Count(), 0) << "the list knows nothing of the batch yet";

    list.ListItems.Adopt(std::move(batch));
    ASSERT_TRUE(YieldUntil([&] { return view->model()->rowCount() == 3; }));
    EXPECT_EQ(Shown(list), "abc|a1b2c3");
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(list.ListItems.Find("C:\\b")->Index(), 2);
    EXPECT_THROW(list.ListItems.Add("C:\\c", "c"), PlatformError) << "the batch's keys are the list's";

    // A batch for a list that holds items goes after them; a key the list
    // holds already changes nothing.
    ListBatch more(list);
    more.Add("C:\\d", "d");
    list.ListItems.Adopt(std::move(more));
    ListBatch clash(list);
    clash.Add("C:\\e", "e");
    clash.Add("C:\\a", "a");
    EXPECT_THROW(list.ListItems.Adopt(std::move(clash)), PlatformError);
    YieldNow();
    EXPECT_EQ(Shown(list), "abcd|a1b2c3d4");

    // A batch bigger than the list takes the list's items into its own keys:
    // the same list, in order, every key found; a clash changes nothing.
    ListBatch rest(list, 5);
    for (const char* name : {"e", "f", "g", "h", "i"})
        rest.Add(std::string("C:\\") + name, name);
    ListBatch bigClash(list, 5);
    for (const char* name : {"x", "y", "z", "w", "b"})
        bigClash.Add(std::string("C:\\") + name, name);
    EXPECT_THROW(list.ListItems.Adopt(std::move(bigClash)), PlatformError);
    list.ListItems.Adopt(std::move(rest));
    ASSERT_TRUE(YieldUntil([&] { return view->model()->rowCount() == 9; }));
    EXPECT_EQ(Shown(list), "abcdefghi|a1b2c3d4e5f6g7h8i9");
    for (const char* name : {"a", "d", "e", "i"})
        EXPECT_EQ(list.ListItems.Find(std::string("C:\\") + name)->Text(), name);
    EXPECT_EQ(list.ListItems.Find("C:\\x"), nullptr);

    // A batch made for another list is refused.
    Form otherForm;
    ListView other{otherForm};
    ListBatch elsewhere(other);
    elsewhere.Add("C:\\x", "x");
    EXPECT_THROW(list.ListItems.Adopt(std::move(elsewhere)), PlatformError);
}

TEST(ListReplaceTest, TheSameKeysInTheSameOrderChangeNothingTheViewHears)
{
    test::EnsureQtApplication();
    Form form;
    ListView list{form};
    auto* view = static_cast<QListView*>(list.Widget());
    for (const char* name : {"a", "b", "c"})
        list.ListItems.Add(std::string("C:\\") + name, name);
    list.SetSelectedItem(list.ListItems(2));
    YieldNow();
    QSignalSpy laidOut(view->model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
    ListItem* b = list.ListItems(2);
    list.ListItems.Replace(Specs({"a", "b", "c"}));
    EXPECT_EQ(laidOut.count() + reset.count(), 0);
    EXPECT_EQ(list.ListItems(2), b);
    EXPECT_EQ(list.SelectedItem(), b);
    EXPECT_EQ(Shown(list), "abc|a1b2c3");
    // One key different, and the change is made as ever.
    list.ListItems.Replace(Specs({"a", "x", "c"}));
    EXPECT_EQ(laidOut.count(), 1);
    EXPECT_EQ(Shown(list), "axc|a1x2c3");
}

} // namespace
} // namespace tarnwick
