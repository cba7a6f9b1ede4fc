#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QObject;

namespace tarnwick {

class Form;

// A right-click menu over a form (its child controls included), and the
// context-menu key while the form has the focus. The items are asked for
// each time the menu opens, so captions and enabled states are current.
// The menu is a Qt menu: assistive technology sees a popup menu of items it
// can press, listed among the application's children while it is open.
class ContextMenu {
public:
    struct Item {
        std::string Caption;
        std::function<void()> Action;
        bool Enabled = true;
    };

    ContextMenu(Form& form, std::function<std::vector<Item>()> items);
    ~ContextMenu();
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    // Opens the menu at the form's top left, as the menu key would; it stays
    // open until an item is chosen or it is dismissed.
    void Open();
    // The menu while it is open, else null.
    QMenu* OpenMenu() const;

private:
    void OpenAt(int x, int y);

    Form& m_form;
    std::function<std::vector<Item>()> m_items;
    std::unique_ptr<QObject> m_context; // ends the connections with the menu
    QMenu* m_open = nullptr;
};

} // namespace tarnwick
