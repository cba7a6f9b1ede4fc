// The tree's and the list's own bookkeeping (keys, indexes, relations) and
// their events from real clicks and label edits.
#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"
#include "toolkit/WindowToolkit.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::EnsureQtApplication;
using test::YieldUntil;

// Gives each test a fresh form with the tree on its left half and the list on its right half;
// SetUp only lays them out, so tests that need real clicks, keys or editors call ShowForm once
// their nodes and items are added.
class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        // The form is 9000 wide: the tree takes 0 to 4500 and the list 4500 to 9000, so a click
        // inside either widget's item rectangle lands on that widget alone.
        form.Move(0, 0, 9000, 6000);
        tree.Move(0, 0, 4500, 6000);
        list.Move(4500, 0, 4500, 6000);
    }

    void ShowForm()
    {
        form.Show();
        // Clicks, key presses and label editors act on the widget only once it is visible, so this
        // waits for it rather than trusting Show to have mapped it at once.
        ASSERT_TRUE(YieldUntil([&] { return tree.Widget()->isVisible(); }));
    }

    // Checks all five relations of one node in one call; the trace carries the node's text so a
    // failure names the node. `children` counts direct children only: C has four (Apps, Between,
    // Docs, bin), since the placeholder sits under Docs.
    static void ExpectNodeNeighbours(const TreeNode* node, const TreeNode* parent, const TreeNode* child,
                                     const TreeNode* next, const TreeNode* last, int children)
    {
        // This trace dereferences `node`, so it must never be null.
        SCOPED_TRACE(node->Text());
        EXPECT_EQ(node->Parent(), parent);
        EXPECT_EQ(node->Child(), child);
        EXPECT_EQ(node->Next(), next);
        EXPECT_EQ(node->LastSibling(), last);
        EXPECT_EQ(node->Children(), children);
    }

    // Declared before `tree` and `list` because members are built in declaration order and both
    // are built with the form.
    Form form;
    TreeView tree{form};
    ListView list{form};
};

TEST_F(TreeListTest, NodesKeepKeysIndexesAndRelations)
{
    TreeNode* a = tree.Nodes.Add("A:", "A: (Not Ready)");
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    // Child appends at the end of C's children, so Docs and then bin.
    TreeNode* docs = tree.Nodes.Add(c, Relationship::Child, "C:\\Docs", "Docs");
    TreeNode* bin = tree.Nodes.Add(c, Relationship::Child, "C:\\bin", "bin");
    // An empty key is allowed and does not clash with other keys; Find cannot reach this node,
    // only its pointer can.
    TreeNode* placeholder = tree.Nodes.Add(docs, Relationship::Child, "", "Docs");
    // First, relative to Docs, puts Apps ahead of all of Docs' siblings, and Next puts Between
    // right after Apps, giving C the children Apps, Between, Docs, bin.
    TreeNode* first = tree.Nodes.Add(docs, Relationship::First, "C:\\Apps", "Apps");
    TreeNode* between = tree.Nodes.Add(first, Relationship::Next, "C:\\Between", "Between");

    // A, C, Docs, bin, placeholder, Apps and Between make seven.
    ASSERT_EQ(tree.Nodes.Count(), 7);
    int expected = 0;
    // Indexes start at 1 and follow the order of adding, not where a node is shown: Docs, added
    // third, is 3 although it is C's third child only by chance.
    for (const auto& node : tree.Nodes)
        EXPECT_EQ(node->Index(), ++expected) << "index order is the order of adding";
    EXPECT_EQ(tree.Nodes(3), docs);
    EXPECT_EQ(tree.Nodes.Find("C:\\bin"), bin);
    EXPECT_EQ(placeholder->Key(), "");

    // A and C are the two top-level siblings, so A's last sibling and next node are both C.
    ExpectNodeNeighbours(a, nullptr, nullptr, c, c, 0);
    ExpectNodeNeighbours(c, nullptr, first, nullptr, c, 4);
    ExpectNodeNeighbours(first, c, nullptr, between, bin, 0);
    ExpectNodeNeighbours(between, c, nullptr, docs, bin, 0);
    ExpectNodeNeighbours(docs, c, placeholder, bin, bin, 1);
    ExpectNodeNeighbours(bin, c, nullptr, nullptr, bin, 0);

    // The widget shows the same tree.
    auto* widget = static_cast<QTreeWidget*>(tree.Widget());
    // Only A and C are top-level items; C's children show in sibling order, so Apps is row 0 and
    // Docs row 2.
    ASSERT_EQ(widget->topLevelItemCount(), 2);
    QTreeWidgetItem* cItem = widget->topLevelItem(1);
    ASSERT_EQ(cItem->childCount(), 4);
    EXPECT_EQ(cItem->child(0)->text(0), QString("Apps"));
    EXPECT_EQ(cItem->child(2)->text(0), QString("Docs"));

    // Removing a node takes its descendants and closes up the indexes.
    tree.Nodes.Remove(docs->Index());
    ASSERT_EQ(tree.Nodes.Count(), 5);
    EXPECT_EQ(tree.Nodes(3), bin);
    EXPECT_EQ(bin->Index(), 3);
    EXPECT_EQ(tree.Nodes.Find("C:\\Docs"), nullptr);
    // Between's next sibling skips the removed Docs and is now bin, and C's item shows three
    // children.
    EXPECT_EQ(between->Next(), bin);
    EXPECT_EQ(cItem->childCount(), 3);

    tree.Nodes.Clear();
    EXPECT_EQ(tree.Nodes.Count(), 0);
    EXPECT_EQ(widget->topLevelItemCount(), 0);
    // A duplicate key would throw, as the next test shows; after Clear the same key adds without
    // error.
    EXPECT_NO_THROW(tree.Nodes.Add("C:", "C: System")) << "keys are free again after Clear";
}

TEST_F(TreeListTest, ANodeMovedAmongItsSiblingsKeepsWhatIsOpenBelowItAndTheSelection)
{
    // Shown first so expansion and selection are real widget state, which a move that rebuilt the
    // items would lose.
    ShowForm();
    TreeNode* root = tree.Nodes.Add("R", "root");
    TreeNode* a = tree.Nodes.Add(root, Relationship::Child, "a", "a");
    TreeNode* b = tree.Nodes.Add(root, Relationship::Child, "b", "b");
    TreeNode* c = tree.Nodes.Add(root, Relationship::Child, "c", "c");
    TreeNode* inner = tree.Nodes.Add(c, Relationship::Child, "c1", "c1");
    tree.Nodes.Add(inner, Relationship::Child, "c2", "c2");
    root->SetExpanded(true);
    c->SetExpanded(true);
    inner->SetExpanded(true);
    tree.SetSelectedItem(inner);
    const int indexOfC = c->Index();

    // Moves C in front of A among root's children: the shown order becomes c, a, b, the root's
    // first child is C and b is now last.
    tree.Nodes.MoveBefore(c, a);
    auto* widget = static_cast<QTreeWidget*>(tree.Widget());
    QTreeWidgetItem* shownRoot = widget->topLevelItem(0);
    ASSERT_EQ(shownRoot->childCount(), 3);
    EXPECT_EQ(shownRoot->child(0)->text(0), "c");
    EXPECT_EQ(shownRoot->child(1)->text(0), "a");
    EXPECT_EQ(root->Child(), c);
    EXPECT_EQ(c->Next(), a);
    EXPECT_EQ(b->Next(), nullptr);
    // Moving changes sibling order only; the index recorded before the move still holds.
    EXPECT_EQ(c->Index(), indexOfC) << "indexes follow the order nodes were added";
    EXPECT_TRUE(shownRoot->child(0)->isExpanded());
    EXPECT_TRUE(shownRoot->child(0)->child(0)->isExpanded());
    EXPECT_EQ(tree.SelectedItem(), inner);

    // A null target puts C after all its siblings: a, b, c.
    tree.Nodes.MoveBefore(c, nullptr);
    EXPECT_EQ(shownRoot->child(2)->text(0), "c");
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(b->Next(), c);
    EXPECT_EQ(c->LastSibling(), c);
    EXPECT_EQ(tree.SelectedItem(), inner);

    // The expander of a node whose children are not made yet.
    TreeNode* d = tree.Nodes.Add(root, Relationship::Child, "d", "d");
    // D has no children yet; the flag alone makes the model report children at row 3 under the
    // root, so the widget can draw an expander to open, and clearing the flag takes it away.
    d->SetShowsExpander(true);
    EXPECT_EQ(widget->model()->hasChildren(widget->model()->index(3, 0, widget->model()->index(0, 0))), true);
    d->SetShowsExpander(false);
    EXPECT_EQ(widget->model()->hasChildren(widget->model()->index(3, 0, widget->model()->index(0, 0))), false);
}

TEST_F(TreeListTest, BadKeysAndIndexesFailWithTheirNumbers)
{
    tree.Nodes.Add("C:", "C: System");
    list.ListItems.Add("ABOUT", "About this software");
    // Each call is paired with the number its error must carry: 35602 for a key already used,
    // 35600 for an index out of range. Indexes start at 1, so 0 fails, as do 2 and 5 with one node
    // and item 2 with one item.
    const std::pair<std::function<void()>, int> cases[] = {
        {[&] { tree.Nodes.Add("C:", "again"); }, 35602},
        {[&] { list.ListItems.Add("ABOUT", "again"); }, 35602},
        {[&] { tree.Nodes(0); }, 35600},
        {[&] { tree.Nodes(2); }, 35600},
        {[&] { tree.Nodes.Remove(5); }, 35600},
        {[&] { list.ListItems(2); }, 35600},
    };
    int which = 0;
    for (const auto& [call, number] : cases) {
        SCOPED_TRACE(which++);
        // A call that returns instead of throwing is a failure; a throw of any other type than
        // PlatformError leaves this loop and ends the test.
        try {
            call();
            ADD_FAILURE() << "did not fail";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), number);
        }
    }
    // Failed calls add nothing: one node and one item remain.
    EXPECT_EQ(tree.Nodes.Count(), 1);
    EXPECT_EQ(list.ListItems.Count(), 1);
}

TEST_F(TreeListTest, KeysAndTextsRoundTripByteForByte)
{
    // Keys and texts go in and come back as the same bytes, and Find matches on those exact bytes,
    // even when they do not form UTF-8.
    const std::string oddName = std::string("caf\xE9-\xFF\xFE.txt"); // not UTF-8
    const std::string oddPath = "C:\\" + oddName;
    TreeNode* node = tree.Nodes.Add("C:", "C: System");
    TreeNode* child = tree.Nodes.Add(node, Relationship::Child, oddPath, oddName);
    ListItem* item = list.ListItems.Add(oddPath, oddName);
    EXPECT_EQ(child->Key(), oddPath);
    EXPECT_EQ(child->Text(), oddName);
    EXPECT_EQ(item->Key(), oddPath);
    EXPECT_EQ(item->Text(), oddName);
    EXPECT_EQ(tree.Nodes.Find(oddPath), child);
    EXPECT_EQ(list.ListItems.Find(oddPath), item);
}

TEST_F(TreeListTest, RealClicksReachTheHandlersWithTheirNodeAndItem)
{
    TreeNode* a = tree.Nodes.Add("A:", "A: (Not Ready)");
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    list.ListItems.Add("ABOUT", "About this software");
    ListItem* second = list.ListItems.Add("C:\\x.txt", "x.txt");
    ShowForm();

    std::vector<TreeNode*> clicked;
    tree.NodeClick = [&](TreeNode* node) { clicked.push_back(node); };
    std::vector<ListItem*> items;
    list.ItemClick = [&](ListItem* item) { items.push_back(item); };

    auto* treeWidget = static_cast<QTreeWidget*>(tree.Widget());
    const QRect cRect = treeWidget->visualItemRect(treeWidget->topLevelItem(1));
    // Item views take mouse input on their viewport, so the click goes there, at the centre of C's
    // row (top-level row 1).
    test::Click(treeWidget->viewport(), cRect.center());
    auto* listView = static_cast<QListView*>(list.Widget());
    // Items added together reach the view together, on the next turn of the event loop.
    ASSERT_TRUE(YieldUntil([&] { return listView->model()->rowCount() == 2; }));
    const QRect itemRect = listView->visualRect(listView->model()->index(1, 0));
    test::Click(listView->viewport(), itemRect.center());

    // One click reports one node; the handler receives the clicked node and the selection follows
    // it, and likewise for the list's second row.
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], c);
    EXPECT_EQ(tree.SelectedItem(), c);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], second);
    EXPECT_EQ(list.SelectedItem(), second);
    (void)a;
}

TEST_F(TreeListTest, UserExpansionIsReportedButTheProgramsOwnIsNot)
{
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    TreeNode* docs = tree.Nodes.Add(c, Relationship::Child, "C:\\Docs", "Docs");
    tree.Nodes.Add(docs, Relationship::Child, "", "placeholder");
    ShowForm();
    std::vector<TreeNode*> expanded;
    tree.Expand = [&](TreeNode* node) { expanded.push_back(node); };

    // Set by the program, so Expand must stay silent; it also opens C so that Docs is shown and
    // can be opened by key.
    c->SetExpanded(true);
    EXPECT_TRUE(c->Expanded());
    EXPECT_TRUE(expanded.empty());

    // The user opens Docs with the keyboard.
    auto* widget = static_cast<QTreeWidget*>(tree.Widget());
    tree.SetSelectedItem(docs);
    widget->setFocus();
    // Right on a closed node with a child opens it; Docs has its placeholder child, so this is the
    // user's expansion and must reach Expand once, naming Docs.
    test::PressKey(widget, Qt::Key_Right);
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0], docs);
    EXPECT_TRUE(docs->Expanded());
    test::PressKey(widget, Qt::Key_Left);
    EXPECT_FALSE(docs->Expanded());
}

// Types `text` into the open label editor and confirms it with Enter.
void TypeIntoEditor(QWidget* view, const QString& text)
{
    // Polls until the view has made its editor and shown it, then commits with Return; an ASSERT
    // failing here ends only this helper.
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(YieldUntil([&] {
        editor = view->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    }));
    editor->setText(text);
    test::PressKey(editor, Qt::Key_Return);
}

TEST_F(TreeListTest, LabelEditsReportTheNewTextAndLeaveTheTextToTheHandler)
{
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    TreeNode* docs = tree.Nodes.Add(c, Relationship::Child, "C:\\Docs", "Docs");
    ListItem* item = list.ListItems.Add("C:\\Docs\\a.txt", "a.txt");
    ShowForm();

    std::vector<std::string> treeEdits, listEdits;
    tree.AfterLabelEdit = [&](TreeNode* node, const std::string& text) {
        EXPECT_EQ(node, docs);
        treeEdits.push_back(text);
    };
    list.AfterLabelEdit = [&](ListItem* edited, const std::string& text) {
        EXPECT_EQ(edited, item);
        listEdits.push_back(text);
        item->SetText(text);
    };

    tree.SetSelectedItem(docs);
    tree.StartLabelEdit();
    // The report is delivered on a later turn of the event loop, hence the wait. The handler's
    // text is the typed string in UTF-8, ó becoming the two bytes C3 B3.
    TypeIntoEditor(tree.Widget(), QString::fromUtf8("Dócs 2"));
    ASSERT_TRUE(YieldUntil([&] { return !treeEdits.empty(); }));
    EXPECT_EQ(treeEdits[0], "D\xC3\xB3" "cs 2");
    // The tree's handler only records the text, so neither the node nor its row changes; the
    // list's handler calls SetText, so its item and row change, while its key stays as added.
    EXPECT_EQ(docs->Text(), "Docs") << "the handler did not take the new text";
    EXPECT_EQ(static_cast<QTreeWidget*>(tree.Widget())->topLevelItem(0)->child(0)->text(0), QString("Docs"));

    list.SetSelectedItem(item);
    list.StartLabelEdit();
    TypeIntoEditor(list.Widget(), "b.txt");
    ASSERT_TRUE(YieldUntil([&] { return !listEdits.empty(); }));
    EXPECT_EQ(listEdits[0], "b.txt");
    EXPECT_EQ(item->Text(), "b.txt");
    EXPECT_EQ(item->Key(), "C:\\Docs\\a.txt");
    auto* listView = static_cast<QListView*>(list.Widget());
    EXPECT_EQ(listView->model()->index(0, 0).data().toString(), QString("b.txt"));
}

// However an edit ends, the report names the node or item that was edited,
// not the one the selection moved to as the edit ended; Escape reports nothing.
TEST_F(TreeListTest, AnEditReportsTheEditedNodeOrItemHoweverItEnds)
{
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    std::vector<TreeNode*> nodes;
    std::vector<ListItem*> items;
    // C's children are added b, c, a; the edit is on the middle one, so moving up or down ends on
    // a different neighbour.
    for (const char* name : {"b", "c", "a"}) {
        nodes.push_back(tree.Nodes.Add(c, Relationship::Child, std::string("C:\\") + name, name));
        items.push_back(list.ListItems.Add(std::string("C:\\") + name + ".txt", std::string(name) + ".txt"));
    }
    c->SetExpanded(true);
    ShowForm();
    // A second focusable widget on the form, for the case where focus leaves the editor without a
    // key.
    QLineEdit elsewhere(form.Widget());
    elsewhere.show();

    const struct {
        const char* how;
        std::function<void(QLineEdit*)> end;
        bool reported;
    } ends[] = {
        {"Return", [](QLineEdit* e) { test::PressKey(e, Qt::Key_Return); }, true},
        {"Tab", [](QLineEdit* e) { test::PressKey(e, Qt::Key_Tab); }, true},
        {"Shift+Tab", [](QLineEdit* e) { test::PressKey(e, Qt::Key_Backtab, Qt::ShiftModifier); }, true},
        {"Down", [](QLineEdit* e) { test::PressKey(e, Qt::Key_Down); }, true},
        {"Up", [](QLineEdit* e) { test::PressKey(e, Qt::Key_Up); }, true},
        {"focus elsewhere", [&](QLineEdit*) { elsewhere.setFocus(); }, true},
        {"Escape", [](QLineEdit* e) { test::PressKey(e, Qt::Key_Escape); }, false},
    };
    for (const auto& each : ends) {
        SCOPED_TRACE(each.how);
        // Node and item pointers share one vector as `const void*`, so the order of the tree's and
        // the list's reports is kept and checked too.
        std::vector<std::pair<const void*, std::string>> reports;
        tree.AfterLabelEdit = [&](TreeNode* node, const std::string& text) { reports.emplace_back(node, text); };
        list.AfterLabelEdit = [&](ListItem* item, const std::string& text) { reports.emplace_back(item, text); };

        // Starts an edit, waits for its editor, focuses it so keys and a loss of focus act on it,
        // types and ends it, then waits up to the given bound for the running count of reports.
        // The wait's result is not checked, because Escape must produce none and simply runs out
        // the time.
        const auto edit = [&](QWidget* view, auto start, std::size_t reportsAfter) {
            start();
            QLineEdit* editor = nullptr;
            ASSERT_TRUE(YieldUntil([&] {
                editor = view->findChild<QLineEdit*>();
                return editor && editor->isVisible();
            }));
            editor->setFocus();
            editor->setText("renamed");
            each.end(editor);
            YieldUntil([&] { return reports.size() >= reportsAfter; }, 300);
        };
        // The tree's edit is expected to give the first report and the list's the second, hence 1
        // and then 2.
        tree.SetSelectedItem(nodes[1]);
        edit(tree.Widget(), [&] { tree.StartLabelEdit(); }, 1);
        list.SetSelectedItem(items[1]);
        edit(list.Widget(), [&] { list.StartLabelEdit(); }, 2);

        if (!each.reported) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0], (std::pair<const void*, std::string>{nodes[1], "renamed"}));
        EXPECT_EQ(reports[1], (std::pair<const void*, std::string>{items[1], "renamed"}));
    }
}

// An edit that ends after its node or item has gone reports nothing.
TEST_F(TreeListTest, AnEditOfANodeOrItemRemovedMeanwhileReportsNothing)
{
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    TreeNode* docs = tree.Nodes.Add(c, Relationship::Child, "C:\\Docs", "Docs");
    ListItem* item = list.ListItems.Add("C:\\a.txt", "a.txt");
    ShowForm();
    int reports = 0;
    tree.AfterLabelEdit = [&](TreeNode*, const std::string&) { ++reports; };
    list.AfterLabelEdit = [&](ListItem*, const std::string&) { ++reports; };

    tree.SetSelectedItem(docs);
    tree.StartLabelEdit();
    TypeIntoEditor(tree.Widget(), "New");
    // TypeIntoEditor has already pressed Return, so removal falls between the commit and its
    // report.
    tree.Nodes.RemoveChildren(c); // before the report's turn comes
    list.SetSelectedItem(item);
    list.StartLabelEdit();
    TypeIntoEditor(list.Widget(), "b.txt");
    list.ListItems.Clear();
    // Gives any late report time to arrive; none may.
    YieldUntil([&] { return reports > 0; }, 300);
    EXPECT_EQ(reports, 0);
}

// "*" would expand every folder below the current one in one keystroke.
TEST_F(TreeListTest, TheAsteriskKeyExpandsNothing)
{
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    TreeNode* docs = tree.Nodes.Add(c, Relationship::Child, "C:\\Docs", "Docs");
    tree.Nodes.Add(docs, Relationship::Child, "C:\\Docs\\Deep", "Deep");
    ShowForm();
    int expansions = 0;
    tree.Expand = [&](TreeNode*) { ++expansions; };
    tree.SetSelectedItem(c);
    tree.Widget()->setFocus();
    test::PressKey(tree.Widget(), Qt::Key_Asterisk);
    // Never true, so this just turns the event loop for the whole bound, letting any queued
    // expansion happen before the checks.
    YieldUntil([] { return false; }, 100);
    EXPECT_EQ(expansions, 0);
    EXPECT_FALSE(c->Expanded());
    EXPECT_FALSE(docs->Expanded());
}

TEST_F(TreeListTest, NodesAndItemsAreNamedForAssistiveTechnology)
{
    TreeNode* c = tree.Nodes.Add("C:", "C: System");
    tree.Nodes.Add(c, Relationship::Child, "C:\\Docs", "Docs");
    list.ListItems.Add("ABOUT", "About this software");
    ShowForm();

    // Looks through an accessible object's descendants for one of this name.
    std::function<bool(QAccessibleInterface*, const QString&, int)> holds =
        [&](QAccessibleInterface* node, const QString& name, int depth) {
            // Searches five levels, depths 0 to 4, and treats a missing child as no match; the
            // bound keeps the walk short on a large view.
            if (!node || depth > 4)
                return false;
            if (node->text(QAccessible::Name) == name)
                return true;
            // Declared as a std::function captured by reference so the lambda can call itself for
            // each child.
            for (int i = 0; i < node->childCount(); ++i)
                if (holds(node->child(i), name, depth + 1))
                    return true;
            return false;
        };
    // The tree's items are in the view as soon as they are added, so this needs no wait, unlike
    // the list below.
    EXPECT_TRUE(holds(QAccessible::queryAccessibleInterface(tree.Widget()), "C: System", 0));
    // Items added together reach the view together, on the next turn of the event loop.
    EXPECT_TRUE(YieldUntil(
        [&] { return holds(QAccessible::queryAccessibleInterface(list.Widget()), "About this software", 0); }));
}

} // namespace
} // namespace tarnwick
