#pragma once

#include "toolkit/KeyIndex.h"

#include "toolkit/Control.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwick {

class ListView;
class ListModel;
class ListBatch;

// An item of a ListView; key and text are kept byte for byte as given.
class ListItem {
public:
    const std::string& Key() const { return m_key; }
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text);
    // The key changes with the thing the item stands for (a renamed file).
    // A key already in use fails with 35602.
    void SetKey(const std::string& key);
    // 1-based position in the list.
    int Index() const { return m_index; }
    // Expires when the item is removed or the list cleared.
    std::weak_ptr<const void> Life() const;

private:
    friend class ListView;
    friend class ListItems;
    friend class ListModel;
    friend class ListBatch;
    ListItem(ListView& list, std::string key, std::string text);

    ListView& m_list;
    std::string m_key;
    std::string m_text;
    int m_index = 0;
    // Made when first asked for: the list expires the lives it handed out
    // without visiting every item, so a big list clears at once.
    mutable std::shared_ptr<const void> m_life;
    mutable int m_livedSlot = -1; // where the list keeps it among the lives handed out
};

// A wanted item of ListItems::Replace: its key and the text a new item gets.
struct ListItemSpec {
    std::string_view Key;
    std::string_view Text;
};

// Items made for a list on any thread, to be shown later in one change by
// ListItems::Adopt on the window's thread: a big folder's items cost the
// window nothing to make. The batch touches nothing of the list until then.
class ListBatch {
public:
    // `firstIndex`: the index its first item takes in the list (1 for a
    // list that is empty when the batch is shown).
    explicit ListBatch(ListView& list, int firstIndex = 1) : m_list(&list), m_first(firstIndex) {}
    void Reserve(std::size_t count);
    // A new last item of the batch. A key already in the batch fails with
    // 35602; an empty key means none.
    void Add(std::string key, std::string text);
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    friend class ListItems;
    ListView* m_list;
    int m_first;
    std::vector<std::unique_ptr<ListItem>> m_items;
    KeyIndex<ListItem> m_keys;
};

// The items of a list, in index order.
class ListItems {
public:
    explicit ListItems(ListView& list) : m_list(list) {}

    // A new last item. A key already in use fails with 35602; an empty key means none.
    ListItem* Add(std::string key, std::string text);
    // Makes room for `count` items in all, so that adding a big folder's
    // items does not grow the list step by step.
    void Reserve(int count);
    // The batch's items become the list's last items, in the batch's order,
    // in one change to the view. A key already in the list fails with 35602
    // before anything changes. The batch must be made for this list.
    void Adopt(ListBatch&& batch);
    void Clear();
    void Remove(int index);
    // A new item at the 1-based `index` (Count() + 1 for the end); the items
    // from there on move down one. A key already in use fails with 35602.
    ListItem* Insert(int index, const std::string& key, const std::string& text);
    // Moves `item` to the 1-based `index`, keeping it selected or edited.
    void Move(ListItem* item, int index);
    // Makes the items one per `wanted`, in that order, in one change to the
    // view: an item whose key is wanted stays the same item (its text, its
    // selection and an edit in progress kept), a new key makes a new item,
    // and the items not wanted go. A current item that goes leaves the
    // current on the nearest item above it that stays, else below. A key
    // wanted twice fails with 35602 before anything changes.
    void Replace(const std::vector<ListItemSpec>& wanted);
    // The item at a 1-based index; fails with 35600 when there is none.
    ListItem* operator()(int index) const;
    ListItem* Find(const std::string& key) const;
    int Count() const { return static_cast<int>(m_items.size()); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    friend class ListView;
    friend class ListItem;
    friend class ListModel;

    // The item leaves the list: its life expires.
    void Unlist(ListItem& item);

    ListView& m_list;
    std::vector<std::unique_ptr<ListItem>> m_items;
    KeyIndex<ListItem> m_keys;
    // The items whose life was handed out, so a clear expires them alone.
    std::vector<const ListItem*> m_lived;
};

// A list of item texts, each with a key, and renaming of the selected item on
// request. The view lays out and paints only the rows in sight and learns of
// added items in one batch, so a list of 100,000 items fills quickly.
class ListView : public Control {
public:
    explicit ListView(Container& parent);
    ~ListView() override;

    tarnwick::ListItems ListItems{*this};

    ListItem* SelectedItem() const;
    void SetSelectedItem(ListItem* item);
    // Starts editing the selected item's text; AfterLabelEdit reports the result.
    void StartLabelEdit();
    // True while the user edits a label.
    bool Editing() const { return m_editing != nullptr; }

    // A click on an item: with the mouse, or a selection made from the
    // keyboard or through the accessibility interface.
    std::function<void(ListItem*)> ItemClick;
    // The user finished editing the label of `item` with this text, however
    // the edit ended (Return, Tab, an arrow key, a click or focus elsewhere).
    // The item is the one edited, never where the selection went meanwhile;
    // an item removed before the report is not reported. The item's text is
    // unchanged until the handler sets it.
    std::function<void(ListItem* item, const std::string& newText)> AfterLabelEdit;

private:
    friend class ListItem;
    friend class tarnwick::ListItems;
    friend class ListModel;
    void Edited(ListItem* item, const std::string& newText);
    void SelectionMoved(int row);

    ListModel* m_model;
    ListItem* m_editing = nullptr;
    bool m_quiet = false;         // true while the program itself moves the selection
    bool m_mouseDown = false;     // a mouse press is under way; its click reports it
};

} // namespace tarnwick
