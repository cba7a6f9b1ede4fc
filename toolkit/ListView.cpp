/*
 * Keeps a list's items for a QListView shown through a ListModel. ListItems owns each item on the
 * heap, keeps its 1-based m_index equal to its place, and indexes non-empty keys in a KeyIndex of
 * views into the items' own keys. Changes bracket the model's begin and end calls with m_quiet
 * set, so the selection moves they cause fire no ItemClick. An item that handed out a Life token
 * is recorded in m_lived, so removal and Clear expire the token and callbacks deferred for it
 * drop. ListBatch builds items apart from the list for Adopt to take in one step.
 */
#include "toolkit/ListView.h"
#include "toolkit/ListViewModel.h"

#include "common/PlatformError.h"
#include "toolkit/ByteText.h"
#include "toolkit/MouseWatch.h"
#include "toolkit/StandardIcons.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

namespace tarnwick {

namespace {

// Valid because the constructor makes the widget a QListView.
QListView* View(const ListView& list)
{
    return static_cast<QListView*>(list.Widget());
}

using OwnedItems = std::vector<std::unique_ptr<ListItem>>;

// Frees items that left the list. A big batch goes on a thread of its own:
// a million items take the window's thread most of a second to free, and
// nothing but their memory is touched (their lives expired already).
void Discard(OwnedItems items, KeyIndex<ListItem> keys)
{
    constexpr std::size_t kFreedInPlace = 20000;
    // Example: 5,000 items return here and are freed, with their keys, as the parameters go out of
    // scope; 50,000 go to a detached thread.
    if (items.size() < kFreedInPlace)
        return;
    try {
        std::thread([items = std::move(items), keys = std::move(keys)]() mutable {
            // The index holds views of the items' keys, so it goes before the items do.
            keys = KeyIndex<ListItem>();
            items.clear();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the items are freed here as they go out of scope.
    }
}

} // namespace

ListItem::ListItem(ListView& list, std::string key, std::string text)
    : m_list(list)
    , m_key(std::move(key))
    , m_text(std::move(text))
{
}

std::weak_ptr<const void> ListItem::Life() const
{
    // Made on the first request only. The slot records where the item sits in m_lived, so Unlist
    // can take it out without a search.
    if (!m_life) {
        m_life = std::make_shared<char>();
        auto& lived = m_list.ListItems.m_lived;
        m_livedSlot = static_cast<int>(lived.size());
        lived.push_back(this);
    }
    return m_life;
}

void ListItem::SetText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_list.m_model->ItemChanged(this);
}

void ListItem::SetKey(const std::string& key)
{
    // Rekey throws on a taken key before changing anything, and leaves an unchanged key alone.
    m_list.ListItems.m_keys.Rekey(this, m_key, key);
}

ListItem* ListItems::Add(std::string key, std::string text)
{
    // Checked before the item is made, so a taken key throws with the list unchanged.
    m_keys.CheckFree(key);
    auto owned = std::unique_ptr<ListItem>(new ListItem(m_list, std::move(key), std::move(text)));
    ListItem* item = owned.get();
    item->m_index = static_cast<int>(m_items.size()) + 1;
    m_items.push_back(std::move(owned));
    // Indexed after the push; the item lives on the heap, so the key the index views stays in
    // place however the vector grows.
    m_keys.Add(item->m_key, item);
    m_list.m_model->ItemAdded();
    return item;
}

void ListItems::Reserve(int count)
{
    // Never shrinks; a count not above the current one is ignored.
    if (count <= Count())
        return;
    m_items.reserve(static_cast<std::size_t>(count));
    m_keys.Reserve(static_cast<std::size_t>(count));
}

void ListBatch::Reserve(std::size_t count)
{
    m_items.reserve(count);
    m_keys.Reserve(count);
}

void ListBatch::Add(std::string key, std::string text)
{
    // Numbered on from the batch's m_first. AddFree throws on a key repeated within the batch
    // before the push, so that item is freed and the batch keeps its earlier items. Clashes with
    // the list's keys are found only at Adopt.
    auto owned = std::unique_ptr<ListItem>(new ListItem(*m_list, std::move(key), std::move(text)));
    owned->m_index = m_first + static_cast<int>(m_items.size());
    m_keys.AddFree(owned->m_key, owned.get());
    m_items.push_back(std::move(owned));
}

void ListItems::Adopt(ListBatch&& batch)
{
    // A batch made for another list is refused.
    if (batch.m_list != &m_list)
        throw PlatformError(InvalidCall, ErrorDescription(InvalidCall));
    if (batch.m_items.empty())
        return;
    // The smaller of the two collections goes into the other's keys and
    // items, so that a big batch after a screenful costs the window little.
    const bool batchBigger = batch.m_items.size() > m_items.size();
    // Example: a list of 50 items adopting a batch of 100,000 checks and adds its 50 keys into the
    // batch's index. It then moves its 50 items to the front of the batch's vector and takes that
    // vector and index as its own.
    KeyIndex<ListItem>& keys = batchBigger ? batch.m_keys : m_keys;
    const OwnedItems& joining = batchBigger ? m_items : batch.m_items;
    // Every key is checked before anything changes.
    for (const auto& item : joining)
        keys.CheckFree(item->m_key);
    for (const auto& item : joining)
        keys.Add(item->m_key, item.get());
    const int before = Count();
    // A batch begun before the list changed size is renumbered: with m_first 11 and 12 items now
    // listed, its items become 13 onward.
    if (batch.m_first != before + 1)
        for (std::size_t i = 0; i < batch.m_items.size(); ++i)
            batch.m_items[i]->m_index = before + 1 + static_cast<int>(i);
    if (batchBigger) {
        // The list's items go in front, so the order stays the list's, then the batch's.
        batch.m_items.insert(batch.m_items.begin(), std::make_move_iterator(m_items.begin()),
                             std::make_move_iterator(m_items.end()));
        m_items = std::move(batch.m_items);
        m_keys = std::move(batch.m_keys);
    } else {
        m_items.insert(m_items.end(), std::make_move_iterator(batch.m_items.begin()),
                       std::make_move_iterator(batch.m_items.end()));
    }
    batch.m_items.clear();
    batch.m_keys = {};
    m_list.m_model->ItemAdded();
}

void ListItems::Clear()
{
    // Between the model's begin and end, the edited item is forgotten and every handed-out life
    // expires, so callbacks deferred for these items drop.
    m_list.m_model->BeginClear();
    m_list.m_editing = nullptr;
    for (const ListItem* item : m_lived) {
        item->m_life.reset();
        item->m_livedSlot = -1;
    }
    m_lived.clear();
    // Taken out before EndClear so the model reports an empty list; the memory is freed only after
    // the view has been told.
    OwnedItems items = std::exchange(m_items, {});
    KeyIndex<ListItem> keys = std::exchange(m_keys, {});
    m_list.m_model->EndClear();
    Discard(std::move(items), std::move(keys));
}

void ListItems::Unlist(ListItem& item)
{
    // Removes by swapping with the last: m_lived [A, B, C] with A in slot 0 becomes [C, B], and
    // C's slot becomes 0.
    if (item.m_livedSlot >= 0) {
        const ListItem* last = m_lived.back();
        m_lived[static_cast<std::size_t>(item.m_livedSlot)] = last;
        last->m_livedSlot = item.m_livedSlot;
        m_lived.pop_back();
        item.m_livedSlot = -1;
    }
    item.m_life.reset();
}

// Makes the list match `wanted` in order. Items whose keys are wanted stay, new items are made for
// the rest, and the others go, all within one rearrangement of the model.
void ListItems::Replace(const std::vector<ListItemSpec>& wanted)
{
    ListModel& model = *m_list.m_model;
    model.Announce();
    // The same keys in the same order (a listing that came again as it is
    // shown): nothing changes, and the view hears nothing.
    if (wanted.size() == m_items.size()
        && std::equal(wanted.begin(), wanted.end(), m_items.begin(),
                      [](const ListItemSpec& spec, const std::unique_ptr<ListItem>& item) {
                          // An empty key never matches, so a list holding unkeyed items is always
                          // rebuilt.
                          return !spec.Key.empty() && spec.Key == item->m_key;
                      }))
        return;
    // Which items stay and which are new, found before anything changes.
    std::vector<char> stays(m_items.size(), 0);
    std::vector<ListItem*> order;
    order.reserve(wanted.size());
    OwnedItems made;
    std::unordered_set<std::string_view> newKeys;
    for (const ListItemSpec& spec : wanted) {
        ListItem* found = spec.Key.empty() ? nullptr : m_keys.Find(spec.Key);
        if (found) {
            char& stay = stays[static_cast<std::size_t>(found->m_index - 1)];
            // The same existing key is wanted twice; nothing has changed yet.
            if (stay)
                throw PlatformError(35602, "Key is not unique in collection");
            stay = 1;
        } else if (!spec.Key.empty() && !newKeys.insert(spec.Key).second) {
            throw PlatformError(35602, "Key is not unique in collection");
        }
        order.push_back(found);
    }
    newKeys.clear();
    // New items are made before anything changes, so a failure to make one leaves the list as it
    // was.
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (!order[i])
            made.push_back(std::unique_ptr<ListItem>(
                new ListItem(m_list, std::string(wanted[i].Key), std::string(wanted[i].Text))));

    // A current item that goes leaves the current where removing it row by
    // row would: on the nearest item above that stays, else below.
    ListItem* current = m_list.SelectedItem();
    ListItem* nextCurrent = nullptr;
    // Example: the current row 4 goes, row 3 goes and rows 2 and 6 stay, so the new current is row
    // 2.
    if (current && !stays[static_cast<std::size_t>(current->m_index - 1)]) {
        const int row = current->m_index - 1;
        for (int above = row - 1; above >= 0 && !nextCurrent; --above)
            if (stays[static_cast<std::size_t>(above)])
                nextCurrent = m_items[static_cast<std::size_t>(above)].get();
        for (int below = row + 1; below < Count() && !nextCurrent; ++below)
            if (stays[static_cast<std::size_t>(below)])
                nextCurrent = m_items[static_cast<std::size_t>(below)].get();
    }

    // Quiet while rearranging so the view's selection moves fire no ItemClick; the earlier value
    // is put back afterwards, so an outer caller keeps its own.
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    const auto arrangement = model.BeginRearrange();
    OwnedItems items;
    items.reserve(wanted.size());
    std::size_t nextMade = 0;
    // Staying items are moved out of their old slots, leaving nulls behind; new ones are taken in
    // wanted order.
    for (ListItem* item : order)
        items.push_back(item ? std::move(m_items[static_cast<std::size_t>(item->m_index - 1)])
                             : std::move(made[nextMade++]));
    // What is left are the items that go.
    bool editorGone = false;
    for (const auto& owned : m_items) {
        if (!owned)
            continue;
        if (m_list.m_editing == owned.get()) {
            m_list.m_editing = nullptr;
            editorGone = true;
        }
        m_keys.Remove(owned->m_key);
        Unlist(*owned);
        // Index 0: the item no longer holds any place in the list.
        owned->m_index = 0;
    }
    // `gone` is the old vector, its taken slots now null.
    OwnedItems gone = std::exchange(m_items, std::move(items));
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->m_index = static_cast<int>(i) + 1;
    // Only new items need indexing; the staying ones kept their entries.
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (!order[i])
            m_keys.Add(m_items[i]->m_key, m_items[i].get());
    model.EndRearrange(arrangement);

    auto* view = View(m_list);
    if (nextCurrent)
        view->selectionModel()->setCurrentIndex(model.IndexOf(nextCurrent), QItemSelectionModel::NoUpdate);
    // The view lets go of the editor of an item that went.
    if (editorGone)
        QMetaObject::invokeMethod(view, "updateEditorGeometries", Qt::DirectConnection);
    m_list.m_quiet = quiet;
    // The gone items' keys were removed already, so an empty index goes with them.
    Discard(std::move(gone), {});
}

void ListItems::Remove(int index)
{
    // Throws for an index out of range before anything changes.
    ListItem* item = (*this)(index);
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    m_list.m_model->BeginRemove(index - 1);
    if (m_list.m_editing == item)
        m_list.m_editing = nullptr;
    m_keys.Remove(item->m_key);
    Unlist(*item);
    m_items.erase(m_items.begin() + (index - 1));
    for (std::size_t i = static_cast<std::size_t>(index - 1); i < m_items.size(); ++i)
        m_items[i]->m_index = static_cast<int>(i) + 1;
    m_list.m_model->EndRemove();
    m_list.m_quiet = quiet;
}

ListItem* ListItems::Insert(int index, const std::string& key, const std::string& text)
{
    // Count() + 1 is allowed and appends.
    if (index < 1 || index > Count() + 1)
        throw PlatformError(35600, "Index out of bounds");
    m_keys.CheckFree(key);
    auto owned = std::unique_ptr<ListItem>(new ListItem(m_list, key, text));
    ListItem* item = owned.get();
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    m_list.m_model->BeginInsert(index - 1);
    m_items.insert(m_items.begin() + (index - 1), std::move(owned));
    for (std::size_t i = static_cast<std::size_t>(index - 1); i < m_items.size(); ++i)
        m_items[i]->m_index = static_cast<int>(i) + 1;
    m_keys.Add(item->m_key, item);
    m_list.m_model->EndInsert();
    m_list.m_quiet = quiet;
    return item;
}

void ListItems::Move(ListItem* item, int index)
{
    if (!item || index < 1 || index > Count())
        throw PlatformError(35600, "Index out of bounds");
    const int from = item->m_index;
    if (from == index)
        return;
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    // EndMove is called only when BeginMove returned true.
    const bool moving = m_list.m_model->BeginMove(from - 1, index - 1);
    auto owned = std::move(m_items[static_cast<std::size_t>(from - 1)]);
    m_items.erase(m_items.begin() + (from - 1));
    m_items.insert(m_items.begin() + (index - 1), std::move(owned));
    const std::size_t first = static_cast<std::size_t>(std::min(from, index) - 1);
    const std::size_t last = static_cast<std::size_t>(std::max(from, index) - 1);
    // Example: moving from 2 to 5 renumbers rows 2 to 5 only; the rest keep their places.
    for (std::size_t i = first; i <= last; ++i)
        m_items[i]->m_index = static_cast<int>(i) + 1;
    if (moving)
        m_list.m_model->EndMove();
    m_list.m_quiet = quiet;
}

ListItem* ListItems::operator()(int index) const
{
    if (index < 1 || index > Count())
        throw PlatformError(35600, "Index out of bounds");
    return m_items[static_cast<std::size_t>(index - 1)].get();
}

ListItem* ListItems::Find(const std::string& key) const
{
    // An empty key is never indexed, so it finds nothing.
    return m_keys.Find(key);
}

ListView::ListView(Container& parent)
    : Control(new QListView(parent.Widget()))
{
    auto* view = View(*this);
    m_model = new ListModel(*this);
    view->setModel(m_model);
    view->setViewMode(QListView::ListMode);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row the same height: the view places rows by arithmetic and
    // measures and paints only those in sight.
    view->setUniformItemSizes(true);
    // MouseWatch is handed m_mouseDown, which SelectionMoved reads to leave mouse moves to the
    // clicked signal.
    view->viewport()->installEventFilter(new MouseWatch(view, m_mouseDown));

    QObject::connect(view, &QListView::clicked, [this](const QModelIndex& index) {
        if (ListItem* clicked = m_model->ItemAt(index); clicked && ItemClick)
            ItemClick(clicked);
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [this](const QItemSelection& selected, const QItemSelection&) {
                         if (!selected.indexes().isEmpty())
                             SelectionMoved(selected.indexes().front().row());
                     });
    // A closed editor, committed or not, ends the edit.
    QObject::connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, [this] { m_editing = nullptr; });
}

ListView::~ListView()
{
    // The items go before the widget; the view must not be left with rows
    // that no longer exist. A form that closed for good took the widget already.
    m_quiet = true;
    if (Widget())
        ListItems.Clear();
}

void ListView::SelectionMoved(int row)
{
    // The mouse reports through its click; the program's own moves report nothing.
    if (m_quiet || m_mouseDown)
        return;
    if (ListItem* item = m_model->ItemAt(m_model->index(row)); item && ItemClick)
        ItemClick(item);
}

ListItem* ListView::SelectedItem() const
{
    return m_model->ItemAt(View(*this)->currentIndex());
}

void ListView::SetSelectedItem(ListItem* item)
{
    const QModelIndex index = m_model->IndexOf(item);
    // The program's own move fires no ItemClick.
    m_quiet = true;
    View(*this)->setCurrentIndex(index);
    m_quiet = false;
}

void ListView::StartLabelEdit()
{
    m_model->Announce();
    ListItem* item = SelectedItem();
    if (!item)
        return;
    // Recorded before the editor opens, so removals and Clear can forget it.
    m_editing = item;
    View(*this)->edit(m_model->IndexOf(item));
}

void ListView::Edited(ListItem* item, const std::string& newText)
{
    m_editing = nullptr;
    // Unchanged text is no edit; otherwise the item keeps its text until the
    // handler sets the new one, reported once the editor has gone.
    if (newText == item->m_text)
        return;
    // Deferred to the widget's event loop so the handler runs once the editor has gone. The life
    // token drops the call if the item went in the meantime, and the timer goes with the widget.
    QTimer::singleShot(0, Widget(), [this, item, life = item->Life(), newText] {
        if (!life.expired() && AfterLabelEdit)
            AfterLabelEdit(item, newText);
    });
}

} // namespace tarnwick
