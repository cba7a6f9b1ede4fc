#include "app/FileListPane.h"

#include "app/Requests.h"
#include "app/SameObject.h"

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
    m_list.ListItems.Reserve(m_list.ListItems.Count() + static_cast<int>(entries.size()));
    for (ListedEntry& entry : entries) {
        total += static_cast<double>(entry.Size);
        // The item takes the entry's texts, so a big folder is not held twice over.
        m_list.ListItems.Add(std::move(entry.Path), std::move(entry.Name));
        entry = ListedEntry();
    }
    return total;
}

ListBatch FileListPane::ItemMaker::Make(std::vector<ListedEntry>& entries, std::size_t from, std::size_t to) const
{
    ListBatch batch(*m_list, static_cast<int>(from) + 1);
    batch.Reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        batch.Add(std::move(entries[i].Path), std::move(entries[i].Name));
        entries[i] = ListedEntry();
    }
    return batch;
}

void FileListPane::ShowInOrder(ListBatch batch)
{
    m_list.ListItems.Adopt(std::move(batch));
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

    // One change for the whole batch: the view and a screen reader hear of
    // it once, however many items came, went or moved.
    std::vector<ListItemSpec> wanted;
    wanted.reserve(entries.size());
    double total = 0;
    for (const ListedEntry& entry : entries) {
        total += static_cast<double>(entry.Size);
        wanted.push_back({entry.Path, entry.Name});
    }
    items.Replace(wanted);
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
