#pragma once

#include "toolkit/ByteText.h"
#include "toolkit/ListView.h"
#include "toolkit/StandardIcons.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QWidget>
#include <QTimer>

#include <vector>

namespace tarnwick {

// The view's window on the items. Rows are the items already announced to
// the view: items added in a burst are announced together on the next turn
// of the event loop (or sooner, when the view is asked about them), so the
// view lays itself out once for the whole burst instead of once per item.
class ListModel final : public QAbstractListModel {
public:
    explicit ListModel(ListView& list) : QAbstractListModel(list.Widget()), m_list(list) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_shown; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const ListItem* item = ItemAt(index);
        if (!item)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole:
            return TextFromBytes(item->m_text);
        case Qt::DecorationRole:
            return FileIcon();
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const ListItem* item = ItemAt(index);
        if (!item)
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (item == m_list.m_editing)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        ListItem* item = ItemAt(index);
        if (!item || role != Qt::EditRole || item != m_list.m_editing)
            return false;
        m_list.Edited(item, BytesFromText(value.toString()));
        return true;
    }

    ListItem* ItemAt(const QModelIndex& index) const
    {
        if (!index.isValid() || index.row() >= m_shown)
            return nullptr;
        return m_list.ListItems.m_items[static_cast<std::size_t>(index.row())].get();
    }

    QModelIndex IndexOf(const ListItem* item)
    {
        Announce();
        return item ? index(item->m_index - 1) : QModelIndex();
    }

    // Tells the view of the items added since it last heard.
    void Announce()
    {
        const int count = m_list.ListItems.Count();
        if (m_shown >= count)
            return;
        beginInsertRows(QModelIndex(), m_shown, count - 1);
        m_shown = count;
        endInsertRows();
    }

    void ItemAdded()
    {
        if (m_announceQueued)
            return;
        m_announceQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_announceQueued = false;
            Announce();
        });
    }

    void ItemChanged(const ListItem* item)
    {
        const int row = item->m_index - 1;
        if (row < m_shown)
            emit dataChanged(index(row), index(row));
    }

    void BeginRemove(int row)
    {
        Announce();
        beginRemoveRows(QModelIndex(), row, row);
    }
    void EndRemove()
    {
        --m_shown;
        endRemoveRows();
    }

    void BeginInsert(int row)
    {
        Announce();
        beginInsertRows(QModelIndex(), row, row);
    }
    void EndInsert()
    {
        ++m_shown;
        endInsertRows();
    }
    // Moves are made among announced rows only.
    bool BeginMove(int from, int to)
    {
        Announce();
        return beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    }
    void EndMove() { endMoveRows(); }

    // A whole new arrangement of the items in one change: the view's
    // current item, selection and editor stay on the items that stay.
    struct Arrangement {
        QModelIndexList Held;
        std::vector<const ListItem*> Items;
    };
    Arrangement BeginRearrange()
    {
        Announce();
        emit layoutAboutToBeChanged();
        Arrangement arrangement;
        arrangement.Held = persistentIndexList();
        arrangement.Items.reserve(static_cast<std::size_t>(arrangement.Held.size()));
        for (const QModelIndex& held : arrangement.Held)
            arrangement.Items.push_back(ItemAt(held));
        return arrangement;
    }
    // The items are in their new places; those that went have index 0.
    void EndRearrange(const Arrangement& arrangement)
    {
        m_shown = m_list.ListItems.Count();
        QModelIndexList now;
        now.reserve(arrangement.Held.size());
        for (const ListItem* item : arrangement.Items)
            now.append(item && item->m_index > 0 ? index(item->m_index - 1) : QModelIndex());
        changePersistentIndexList(arrangement.Held, now);
        emit layoutChanged();
    }

    void BeginClear() { beginResetModel(); }
    void EndClear()
    {
        m_shown = 0;
        endResetModel();
    }

private:
    ListView& m_list;
    int m_shown = 0;
    bool m_announceQueued = false;
};

} // namespace tarnwick
