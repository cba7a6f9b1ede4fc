#include "app/FileListPane.h"

#include "app/Requests.h"
#include "app/SameObject.h"

#include <unordered_set>
#include <utility>

namespace tarnwick {

void FileListPane::Begin()
{
    m_list.ListItems.Clear();
    ++m_listings;
    m_listed.clear();
}

void FileListPane::Opened(const std::string& path, const VolumeId& volume)
{
    m_listed = path;
    m_volume = volume;
}

double FileListPane::FillInOrder(std::vector<ListedEntry> entries)
{
    double total = 0;
    for (ListedEntry& entry : entries) {
        total += static_cast<double>(entry.Size);
        m_list.ListItems.Add(entry.Path, entry.Name);
        // Each entry goes once listed, so a big folder is not held twice over.
        entry = ListedEntry();
    }
    return total;
}

void FileListPane::Forget()
{
    m_list.ListItems.Clear();
    m_listed.clear();
}

void FileListPane::FollowRename(const std::string& oldPath, const std::string& newPath)
{
    m_listed = Rebased(m_listed, oldPath, newPath);
}

void FileListPane::FollowItems(const std::string& oldPath, const std::string& newPath)
{
    for (const auto& item : m_list.ListItems)
        if (item->Key() != "ABOUT")
            item->SetKey(Rebased(item->Key(), oldPath, newPath));
}

double FileListPane::Merge(const std::vector<ListedEntry>& entries, int& lastIndex)
{
    auto& items = m_list.ListItems;
    // The item last clicked keeps its claim to the next click wherever it goes.
    ListItem* lastClicked = lastIndex >= 1 && lastIndex <= items.Count() ? items(lastIndex) : nullptr;
    const auto lastLife = lastClicked ? lastClicked->Life() : std::weak_ptr<const void>();

    std::unordered_set<std::string> keys;
    keys.reserve(entries.size());
    for (const ListedEntry& entry : entries)
        keys.insert(entry.Path);
    for (int index = items.Count(); index >= 1; --index)
        if (!keys.count(items(index)->Key()))
            items.Remove(index);
    keys.clear();

    double total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ListedEntry& entry = entries[i];
        total += static_cast<double>(entry.Size);
        const int index = static_cast<int>(i) + 1;
        const std::string& key = entry.Path;
        if (index <= items.Count() && items(index)->Key() == key)
            continue;
        if (ListItem* elsewhere = items.Find(key))
            items.Move(elsewhere, index);
        else
            items.Insert(index, key, entry.Name);
    }
    lastIndex = lastLife.expired() ? 0 : lastClicked->Index();
    return total;
}

void FileListPane::PlaceInOrder(ListItem* item, int& lastIndex)
{
    // The other items are in order: the renamed one goes before the first
    // of them its new name precedes, found by halving.
    auto& items = m_list.ListItems;
    ListItem* last = lastIndex >= 1 && lastIndex <= items.Count() ? items(lastIndex) : nullptr;
    const int others = items.Count() - 1;
    const auto other = [&](int k) { return items(k + 1 >= item->Index() ? k + 2 : k + 1); };
    int low = 0;
    int high = others;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (m_order.Before(other(middle)->Text(), item->Text()))
            low = middle + 1;
        else
            high = middle;
    }
    items.Move(item, low + 1);
    // The item last clicked keeps its claim to the next click, wherever it went.
    if (last)
        lastIndex = last->Index();
}

bool FileListPane::ClickedAgain(const ListItem& item) const
{
    return SameObject(item.Life(), m_lastClicked);
}

} // namespace tarnwick
