// The main window following the disk: the listed folder and the open folders
// of the tree are watched, and what other programs change in them shows
// without a refresh, keeping the selection and an edit in progress.
#include "app/Main.h"

#include "common/SizeText.h"
#include "toolkit/ModalState.h"

#include <algorithm>
#include <optional>
#include <chrono>
#include <unordered_set>

namespace tarnwick {

namespace {

// The wait between a change on disk and the window showing it.
constexpr int BatchMs = 300;
// The most folders watched for their expanders alone.
constexpr std::size_t MostExpandersWatched = 1000;

// The key a folder's node has: "C:\Dir\" and "C:\Dir" give "C:\Dir", "C:\" gives "C:".
std::string NodeKeyOf(std::string path)
{
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

// A node whose children were read from its folder, rather than a
// placeholder or nothing yet.
bool IsOpen(const TreeNode& node)
{
    return node.Expanded() || (node.Child() && !node.Child()->Key().empty());
}

} // namespace

void Main::WatchShown()
{
    if (!m_watch || !State.FileSys)
        return;
    // Each folder by its path: the watch finds it on disk on the drive's own
    // worker, as finding it asks whether the drive is ready, which waits for
    // as long as the drive does.
    std::map<std::string, std::string> folders;
    const auto add = [&](const std::string& key) { folders[key] = key.size() == 2 ? key + "\\" : key; };
    if (!m_files.Listed().empty())
        add(NodeKeyOf(m_files.Listed()));
    std::vector<const TreeNode*> shut;
    for (const auto& node : Tree.Nodes) {
        if (node->Key().empty())
            continue;
        if (IsOpen(*node))
            add(node->Key());
        else if (node->Parent() && IsOpen(*node->Parent()))
            shut.push_back(node.get());
    }
    // The folders shown but not open are watched for subfolders alone, so
    // their expanders come and go; a folder of thousands of them keeps to
    // the open ones, as each watch is a look-up on disk.
    std::map<std::string, std::string> expanders;
    if (shut.size() <= MostExpandersWatched) {
        for (const TreeNode* node : shut)
            expanders[node->Key()] = node->Key();
    }
    m_watch->WatchPaths(folders, expanders, m_fileSystem);
}

// What a batch of changes needs from the disk, read on the drive's thread
// so that the window never waits for it.
struct Main::DiskReading {
    std::vector<FolderChange> Changes;
    // The listed folder's files afresh, in order; unset when it need not be read.
    std::optional<std::vector<ListedEntry>> Files;
    bool FilesFailed = false;
    // The file selected, found again: renamed by another program to this
    // path, and its size now (unset when it has gone).
    std::string SelectedRenamedTo;
    std::shared_ptr<File> SelectedRenamed;
    std::optional<std::uint64_t> SelectedSize;
    // Per changed node: the subfolders of an open one, in order (unset when
    // they cannot be read), or the first subfolder's name of a closed one.
    struct Node {
        std::string Key;
        bool Open = false;
        std::optional<std::vector<std::shared_ptr<Folder>>> SubFolders;
        std::optional<std::string> First;
    };
    std::vector<Node> Nodes;
    bool FolderGone = false;
    // Which folders still stand, for a window whose folder went.
    std::map<std::string, bool> Standing;
};

void Main::Disk_Changed(const std::vector<FolderChange>& changes)
{
    // A handler still at work below a modal window, an expansion or a
    // listing still to come, or the last batch still being read: the
    // changes wait, as they would for nodes and items held by a handler.
    if (HoldsNodes() || ModalWindowShown() || DriveCalls::Waiting(m_following)) {
        m_watch->Postpone(changes);
        return;
    }
    auto reading = std::make_shared<DiskReading>();
    reading->Changes = changes;
    const std::string listed = m_files.Listed();
    bool listedChanged = false;
    for (const FolderChange& change : changes) {
        if (!listed.empty() && change.Folder == NodeKeyOf(listed) && (change.Files || change.Gone))
            listedChanged = true;
        const TreeNode* node = Tree.Nodes.Find(change.Folder);
        if (node && (change.Folders || change.Gone))
            reading->Nodes.push_back({change.Folder, IsOpen(*node), {}, {}});
    }
    // The current folder as the tree shows it, before the changes.
    const bool folderShown = !State.FolderPath.empty() && Tree.Nodes.Find(NodeKeyOf(State.FolderPath));
    std::shared_ptr<Folder> folder = folderShown ? m_folder : nullptr;
    // Where the window would go if its folder went: the highlight, then the parents.
    std::vector<std::string> candidates;
    if (folder) {
        if (const TreeNode* highlighted = Tree.SelectedItem(); highlighted && !highlighted->Key().empty())
            candidates.push_back(highlighted->Key());
        for (std::string up = NodeKeyOf(State.FolderPath); up.size() > 2;) {
            up = up.substr(0, up.rfind('\\'));
            candidates.push_back(up);
        }
    }
    const std::shared_ptr<File> selected = State.SelFile;
    const std::string selectedPath = State.SelFilePath;
    const std::shared_ptr<const NameOrder> order = m_sharedOrder;
    const unsigned listing = m_files.Listings();
    const unsigned rebuilds = m_folders.Rebuilds();
    m_following = m_calls.Ask(
        listed.empty() ? (changes.empty() ? std::string() : changes.front().Folder) : listed,
        [reading, listed, listedChanged, folder, candidates, selected, selectedPath, order](FileSystemService& service) {
            if (listedChanged) {
                try {
                    auto files = service.GetFolder(listed)->Files();
                    order->Sort(files, [](const std::shared_ptr<File>& file) { return file->Name(); });
                    if (selected) {
                        const bool stays = std::any_of(files.begin(), files.end(), [&](const std::shared_ptr<File>& file) {
                            return file->Path() == selectedPath;
                        });
                        for (const auto& file : files) {
                            if (stays)
                                break;
                            if (selected->SameFile(*file)) {
                                reading->SelectedRenamedTo = file->Path();
                                reading->SelectedRenamed = file;
                                break;
                            }
                        }
                        try {
                            const std::string now = reading->SelectedRenamedTo.empty() ? selectedPath
                                                                                        : reading->SelectedRenamedTo;
                            reading->SelectedSize = service.GetFile(now)->Size();
                        } catch (const std::exception&) {
                        }
                    }
                    std::vector<ListedEntry> entries;
                    entries.reserve(files.size());
                    for (auto& file : files) {
                        entries.push_back({file->Name(), file->Path(), file->Size(), 0, false});
                        file.reset();
                    }
                    reading->Files = std::move(entries);
                } catch (const std::exception&) {
                    reading->FilesFailed = true;
                }
            }
            for (DiskReading::Node& node : reading->Nodes) {
                const std::string path = node.Key.size() == 2 ? node.Key + "\\" : node.Key;
                try {
                    auto subFolders = service.GetFolder(path)->SubFolders();
                    if (node.Open) {
                        order->Sort(subFolders, [](const std::shared_ptr<Folder>& each) { return each->Name(); });
                        node.SubFolders = std::move(subFolders);
                    } else if (!subFolders.empty()) {
                        node.First = subFolders.front()->Name();
                    }
                } catch (const std::exception&) {
                }
            }
            if (folder && !folder->StillThere()) {
                reading->FolderGone = true;
                for (const std::string& key : candidates) {
                    try {
                        reading->Standing[key] = service.FolderExists(key.size() == 2 ? key + "\\" : key);
                    } catch (const std::exception&) {
                        reading->Standing[key] = false;
                    }
                }
            }
        },
        [this, reading, listing, rebuilds, listedChanged](std::exception_ptr failure) {
            if (failure)
                return;
            // What the window shows changed meanwhile (a click, a refresh):
            // the parts read for what it showed before no longer apply.
            if (rebuilds != m_folders.Rebuilds()) {
                reading->Nodes.clear();
                reading->FolderGone = false;
            }
            DiskRead(*reading, listedChanged && listing == m_files.Listings());
        });
}

void Main::DiskRead(DiskReading& reading, bool relist)
{
    bool reread = false;
    if (relist) {
        const auto start = std::chrono::steady_clock::now();
        RelistFiles(reading);
        reread = true;
        // A file written on and on in a folder of 100,000 would have the
        // window list it afresh all the time: the wait grows with what a
        // listing costs, so the window spends at most a quarter of its
        // time following the disk.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        m_watch->SetBatchMs(std::max<int>(BatchMs, static_cast<int>(took.count()) * 3));
    }
    for (DiskReading::Node& read : reading.Nodes) {
        TreeNode* node = Tree.Nodes.Find(read.Key);
        if (!node)
            continue;
        if (read.Open && IsOpen(*node)) {
            if (read.SubFolders)
                RereadChildren(node, *read.SubFolders);
        } else if (!read.Open && !IsOpen(*node)) {
            // Closed: its expander shows whether it has a subfolder now.
            const auto last = RememberLastNode();
            Tree.Nodes.RemoveChildren(node);
            if (read.First)
                Tree.Nodes.Add(node, Relationship::Child, "", *read.First);
            FollowLastNode(last);
        }
        reread = true;
    }
    if (reading.FolderGone) {
        FollowGoneFolder(reading.Standing);
        reread = true;
    }
    // Files written in an open folder that is not listed change nothing shown.
    if (reread)
        WatchShown();
}

void Main::FollowGoneFolder(const std::map<std::string, bool>& standing)
{
    const std::string gone = NodeKeyOf(State.FolderPath);
    const auto stands = [&](const TreeNode* node) {
        if (!node || node->Key().empty() || Rebased(node->Key(), gone, "") != node->Key())
            return false;
        const auto found = standing.find(node->Key());
        return found != standing.end() && found->second;
    };
    // The folder highlighted now, unless it is the gone one (or one made
    // again in its place) or lies in it; otherwise the nearest parent.
    TreeNode* node = Tree.SelectedItem();
    if (!stands(node)) {
        node = nullptr;
        for (std::string up = gone; !node && up.size() > 2;) {
            up = up.substr(0, up.rfind('\\'));
            if (TreeNode* parent = Tree.Nodes.Find(up); stands(parent))
                node = parent;
        }
    }
    m_folder.reset();
    if (!node) {
        m_files.Forget();
        HideButtons();
        State.SelFile.reset();
        DropFolderCommands();
        return;
    }
    // Opened as a click opens it, so the tree, the list and the commands agree;
    // no click of the user's arms a rename.
    Tree_Expand(node);
    State.EditArmed = 0;
}

void Main::RelistFiles(DiskReading& reading)
{
    auto& items = FileList.ListItems;
    if (reading.FilesFailed || !reading.Files) {
        // The folder went, or can no longer be read: nothing of it stays
        // listed, as when a click finds a folder gone.
        m_files.Forget();
        HideButtons();
        State.SelFile.reset();
        return;
    }
    const std::vector<ListedEntry>& files = *reading.Files;

    // The selected file renamed by another program: its item takes the new
    // name, keeping the highlight, the selection and the commands on it.
    if (State.SelFile && reading.SelectedRenamed) {
        ListItem* selected = items.Find(State.SelFilePath);
        const std::string renamed = reading.SelectedRenamed->Path();
        if (selected && !items.Find(renamed)) {
            const std::string oldPath = State.SelFilePath;
            selected->SetKey(renamed);
            selected->SetText(reading.SelectedRenamed->Name());
            FollowRename(oldPath, renamed, {{}, {}, renamed, reading.SelectedRenamed});
        }
    }
    const double total = m_files.Merge(files, State.LastItemIndex);

    Sizelbl.SetTag(SizeText(total));
    const std::string count = std::to_string(files.size()) + " Files: " + Sizelbl.Tag();
    if (!State.SelFile) {
        Sizelbl.SetCaption(count);
        return;
    }
    // The file selected shows its size as it is now; one that went takes
    // its buttons with it.
    if (!items.Find(State.SelFilePath) || !reading.SelectedSize) {
        State.SelFile.reset();
        HideButtons();
        Sizelbl.SetCaption(count);
        return;
    }
    Sizelbl.SetCaption(SizeText(static_cast<double>(*reading.SelectedSize)) + " / " + Sizelbl.Tag());
}

FolderTreePane::LastNode Main::RememberLastNode() const
{
    return m_folders.Remember(State.LastNodeIndex);
}

void Main::FollowLastNode(const FolderTreePane::LastNode& last)
{
    // A node gone leaves no claim to the next click for another to inherit.
    if (!FolderTreePane::Follow(last, State.LastNodeIndex))
        State.EditArmed = 0;
}

void Main::RereadChildren(TreeNode* node, const std::vector<std::shared_ptr<Folder>>& subFolders)
{
    std::unordered_set<std::string> keys;
    for (const auto& folder : subFolders)
        keys.insert(folder->Path());
    const auto last = RememberLastNode();
    for (TreeNode* child = node->Child(); child;) {
        TreeNode* next = child->Next();
        if (child->Key().empty() || !keys.count(child->Key()))
            Tree.Nodes.Remove(child->Index());
        child = next;
    }
    FollowLastNode(last);
    TreeNode* next = node->Child();
    for (const auto& folder : subFolders) {
        const std::string key = folder->Path();
        if (next && next->Key() == key) {
            next = next->Next();
            continue;
        }
        try {
            if (TreeNode* there = Tree.Nodes.Find(key); there && there->Parent() == node) {
                Tree.Nodes.MoveBefore(there, next);
                continue;
            }
            TreeNode* added = next ? Tree.Nodes.Add(next, Relationship::Previous, key, folder->Name())
                                   : Tree.Nodes.Add(node, Relationship::Child, key, folder->Name());
            MakeNodes(added);
        } catch (const std::exception&) {
        }
    }
}

} // namespace tarnwick
