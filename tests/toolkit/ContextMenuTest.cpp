#include "tests/support/QtTestApp.h"
#include "toolkit/ContextMenu.h"
#include "toolkit/WindowToolkit.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

using test::EnsureQtApplication;
using test::YieldUntil;

// The application's children that are popup menus, as a screen reader
// walking the program from its top finds them.
std::vector<QAccessibleInterface*> PopupMenusOfTheApplication()
{
    std::vector<QAccessibleInterface*> menus;
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; application && i < application->childCount(); ++i) {
        QAccessibleInterface* child = application->child(i);
        if (child && child->role() == QAccessible::PopupMenu)
            menus.push_back(child);
    }
    return menus;
}

std::vector<std::string> ItemNames(QAccessibleInterface* menu)
{
    std::vector<std::string> names;
    for (int i = 0; i < menu->childCount(); ++i)
        names.push_back(menu->child(i)->text(QAccessible::Name).toStdString());
    return names;
}

// An open context menu is a child of the application to assistive
// technology, with its items to press; once closed it is gone from there.
TEST(ContextMenuTest, AnOpenMenuIsAPopupMenuOfTheApplicationWithItsItems)
{
    EnsureQtApplication();
    // The application's interface may well exist before any menu does.
    QAccessibleInterface* before = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(before, nullptr);
    const int windowsBefore = before->childCount();

    Form form;
    form.SetCaption("Menu owner");
    form.Show();
    int paused = 0;
    ContextMenu menu(form, [&] {
        return std::vector<ContextMenu::Item>{{"Pause", [&] { ++paused; }}, {"Stop", {}, false}};
    });
    EXPECT_TRUE(PopupMenusOfTheApplication().empty());

    menu.Open();
    ASSERT_TRUE(YieldUntil([&] { return menu.OpenMenu() && menu.OpenMenu()->isVisible(); }));
    const std::vector<QAccessibleInterface*> found = PopupMenusOfTheApplication();
    ASSERT_EQ(found.size(), 1u);
    QAccessibleInterface* popup = found.front();
    EXPECT_EQ(popup->object(), menu.OpenMenu());
    EXPECT_EQ(ItemNames(popup), (std::vector<std::string>{"Pause", "Stop"}));
    EXPECT_TRUE(popup->child(1)->state().disabled);
    // The walk up agrees with the walk down.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(popup->parent(), nullptr);
    EXPECT_EQ(popup->parent()->role(), QAccessible::Application);
    EXPECT_EQ(application->child(application->indexOfChild(popup)), popup);
    EXPECT_GT(application->childCount(), windowsBefore);

    QAccessibleInterface* pause = popup->child(0);
    ASSERT_NE(pause->actionInterface(), nullptr);
    pause->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(YieldUntil([&] { return paused == 1; }));
    EXPECT_TRUE(YieldUntil([&] { return menu.OpenMenu() == nullptr; }));
    EXPECT_TRUE(YieldUntil([&] { return PopupMenusOfTheApplication().empty(); }));
    form.Hide();
}

} // namespace
} // namespace tarnwick
