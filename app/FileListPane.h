#pragma once

#include "fs/FileSystemService.h"
#include "fs/NameOrder.h"
#include "toolkit/WindowToolkit.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// The main window's file list as a pane: which folder it lists, from which
// volume, the items in name order, and the item last clicked. The form asks
// it to list, relist or forget a folder and reads back what it shows; the
// buttons and labels around it stay the form's.
class FileListPane {
public:
    FileListPane(ListView& list, const NameOrder& order) : m_list(list), m_order(order) {}

    // The folder listed ("C:\Dir\"), empty when none.
    const std::string& Listed() const { return m_listed; }
    // The volume the listed folder was read from: what the file commands are bound to.
    const VolumeId& Volume() const { return m_volume; }
    // Counts listings, so that work that ends can tell whether the list
    // still shows what it showed when the work began.
    unsigned Listings() const { return m_listings; }

    // A new listing begins: the list is emptied and lists nothing until Show.
    void Begin();
    // The listing is of the folder at `path`, read from `volume`.
    void Opened(const std::string& path, const VolumeId& volume);
    // Lists `entries` of that folder, already in name order; returns their bytes in all.
    double FillInOrder(std::vector<ListedEntry> entries);
    // Makes a listing's items on a drive's thread. It holds the list only
    // to name the list the items are for and never reads it or the pane, so
    // a drive's thread may go on using it after the window is gone.
    class ItemMaker {
    public:
        // The items for the entries [from, to) of `entries` (in name order),
        // taken from them, for a list that shows the first `from` already:
        // the window's thread shows them with ShowInOrder at no cost of its own.
        ListBatch Make(std::vector<ListedEntry>& entries, std::size_t from, std::size_t to) const;

    private:
        friend class FileListPane;
        explicit ItemMaker(ListView& list) : m_list(&list) {}
        ListView* m_list;
    };
    // Taken on the window's thread, handed to the drive's.
    ItemMaker Maker() { return ItemMaker(m_list); }
    void ShowInOrder(ListBatch batch);
    // Lists nothing any more: the folder went or can no longer be read.
    void Forget();
    // The listed folder, or a folder it lies in, was renamed.
    void FollowRename(const std::string& oldPath, const std::string& newPath);
    // The items' keys follow the rename of a file or of a folder they lie in.
    void FollowItems(const std::string& oldPath, const std::string& newPath);
    // Makes the items match `entries` of the listed folder (in name order)
    // in place: items that stay keep their selection and an edit in
    // progress, new ones go to their places, gone ones go. `lastIndex` (the
    // item last clicked, by index) follows its item. Returns their bytes in all.
    double Merge(const std::vector<ListedEntry>& entries, int& lastIndex);
    // Puts a renamed item where its new name goes in the order; `lastIndex`
    // follows the item last clicked.
    void PlaceInOrder(ListItem* item, int& lastIndex);

    // The item was clicked; true when it is the very item clicked last (not
    // merely one at its index in another listing).
    bool ClickedAgain(const ListItem& item) const;
    void Clicked(const ListItem& item) { m_lastClicked = item.Life(); }

private:
    ListView& m_list;
    const NameOrder& m_order;
    std::string m_listed;
    VolumeId m_volume;
    unsigned m_listings = 0;
    std::weak_ptr<const void> m_lastClicked;
};

} // namespace tarnwick
