#include "toolkit/ListView.h"

#include "common/PlatformError.h"
#include "toolkit/StandardIcons.h"

#include <QAbstractItemDelegate>
#include <QListWidget>
#include <QTimer>

namespace tarnwick {

namespace {

constexpr int ItemRole = Qt::UserRole + 1;

QString ShownText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QListWidget* ListWidget(const ListView& list)
{
    return static_cast<QListWidget*>(list.Widget());
}

} // namespace

ListItem::ListItem(ListView& list, std::string key, std::string text)
    : m_list(list)
    , m_key(std::move(key))
    , m_text(std::move(text))
{
}

void ListItem::SetText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    m_item->setText(ShownText(text));
    m_list.m_quiet = quiet;
}

ListItem* ListItems::Add(const std::string& key, const std::string& text)
{
    if (!key.empty() && m_keys.count(key))
        throw PlatformError(35602, "Key is not unique in collection");
    auto owned = std::unique_ptr<ListItem>(new ListItem(m_list, key, text));
    ListItem* item = owned.get();
    auto* widgetItem = new QListWidgetItem(FileIcon(), ShownText(text));
    widgetItem->setData(ItemRole, QVariant::fromValue(static_cast<void*>(item)));
    item->m_item = widgetItem;
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    ListWidget(m_list)->addItem(widgetItem);
    m_list.m_quiet = quiet;
    item->m_index = static_cast<int>(m_items.size()) + 1;
    m_items.push_back(std::move(owned));
    if (!key.empty())
        m_keys.emplace(key, item);
    return item;
}

void ListItems::Clear()
{
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    ListWidget(m_list)->clear();
    m_list.m_quiet = quiet;
    m_list.m_editing = nullptr;
    m_keys.clear();
    m_items.clear();
}

void ListItems::Remove(int index)
{
    ListItem* item = (*this)(index);
    const bool quiet = m_list.m_quiet;
    m_list.m_quiet = true;
    delete item->m_item;
    m_list.m_quiet = quiet;
    if (m_list.m_editing == item)
        m_list.m_editing = nullptr;
    if (!item->m_key.empty())
        m_keys.erase(item->m_key);
    m_items.erase(m_items.begin() + (index - 1));
    for (std::size_t i = static_cast<std::size_t>(index - 1); i < m_items.size(); ++i)
        m_items[i]->m_index = static_cast<int>(i) + 1;
}

ListItem* ListItems::operator()(int index) const
{
    if (index < 1 || index > Count())
        throw PlatformError(35600, "Index out of bounds");
    return m_items[static_cast<std::size_t>(index - 1)].get();
}

ListItem* ListItems::Find(const std::string& key) const
{
    const auto found = m_keys.find(key);
    return found == m_keys.end() ? nullptr : found->second;
}

ListView::ListView(Container& parent)
    : Control(new QListWidget(parent.Widget()))
{
    auto* list = ListWidget(*this);
    list->setViewMode(QListView::ListMode);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    QObject::connect(list, &QListWidget::itemClicked, [this](QListWidgetItem* item) {
        if (ListItem* clicked = ItemOf(item); clicked && ItemClick)
            ItemClick(clicked);
    });
    QObject::connect(list, &QListWidget::itemChanged, [this](QListWidgetItem* item) {
        if (!m_quiet)
            ItemEdited(item);
    });
    QObject::connect(list->itemDelegate(), &QAbstractItemDelegate::closeEditor, [this] { EditorClosed(); });
}

ListView::~ListView()
{
    m_quiet = true;
    if (auto* list = ListWidget(*this))
        list->clear();
}

ListItem* ListView::ItemOf(QListWidgetItem* item) const
{
    if (!item)
        return nullptr;
    return static_cast<ListItem*>(item->data(ItemRole).value<void*>());
}

ListItem* ListView::SelectedItem() const
{
    return ItemOf(ListWidget(*this)->currentItem());
}

void ListView::SetSelectedItem(ListItem* item)
{
    ListWidget(*this)->setCurrentItem(item ? item->m_item : nullptr);
}

void ListView::StartLabelEdit()
{
    ListItem* item = SelectedItem();
    if (!item)
        return;
    m_editing = item;
    m_quiet = true;
    item->m_item->setFlags(item->m_item->flags() | Qt::ItemIsEditable);
    m_quiet = false;
    ListWidget(*this)->editItem(item->m_item);
}

void ListView::ItemEdited(QListWidgetItem* widgetItem)
{
    ListItem* item = ItemOf(widgetItem);
    if (!item || item != m_editing)
        return;
    const std::string newText = widgetItem->text().toStdString();
    m_editing = nullptr;
    m_quiet = true;
    widgetItem->setText(ShownText(item->m_text));
    widgetItem->setFlags(widgetItem->flags() & ~Qt::ItemIsEditable);
    m_quiet = false;
    QTimer::singleShot(0, Widget(), [this, newText] {
        if (AfterLabelEdit)
            AfterLabelEdit(newText);
    });
}

void ListView::EditorClosed()
{
    if (!m_editing)
        return;
    m_quiet = true;
    m_editing->m_item->setFlags(m_editing->m_item->flags() & ~Qt::ItemIsEditable);
    m_quiet = false;
    m_editing = nullptr;
}

} // namespace tarnwick
