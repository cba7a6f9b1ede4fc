// The main window following the disk: the listed folder and the open folders
// of the tree are watched, and what other programs change in them shows
// without a refresh, keeping the selection and an edit in progress.
#include "app/Main.h"

#include "common/SizeText.h"
#include "toolkit/ModalState.h"

#include <algorithm>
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
    std::map<std::string, std::string> folders;
    const auto add = [&](const std::string& key) {
        try {
            folders[key] = State.FileSys->LocalPath(key.size() == 2 ? key + "\\" : key);
        } catch (const std::exception&) {
        }
    };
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
        for (const TreeNode* node : shut) {
            try {
                expanders[node->Key()] = State.FileSys->LocalPath(node->Key());
            } catch (const std::exception&) {
            }
        }
    }
    m_watch->WatchOnly(folders, expanders);
}

void Main::Disk_Changed(const std::vector<FolderChange>& changes)
{
    // A handler still at work below a yield or a modal window holds nodes
    // and items that must not change under it: the changes wait.
    if (HoldsNodes() || ModalWindowShown()) {
        m_watch->Postpone(changes);
        return;
    }
    bool reread = false;
    // The current folder as the tree shows it, before the changes.
    const bool folderShown = !State.FolderPath.empty() && Tree.Nodes.Find(NodeKeyOf(State.FolderPath));
    for (const FolderChange& change : changes) {
        if (!m_files.Listed().empty() && change.Folder == NodeKeyOf(m_files.Listed()) && (change.Files || change.Gone)) {
            const auto start = std::chrono::steady_clock::now();
            RelistFiles();
            reread = true;
            // A file written on and on in a folder of 100,000 would have the
            // window list it afresh all the time: the wait grows with what a
            // listing costs, so the window spends at most a quarter of its
            // time following the disk.
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            m_watch->SetBatchMs(std::max<int>(BatchMs, static_cast<int>(took.count()) * 3));
        }
        TreeNode* node = Tree.Nodes.Find(change.Folder);
        if (!node || !(change.Folders || change.Gone))
            continue;
        if (IsOpen(*node)) {
            RereadChildren(node);
        } else {
            // Closed: its expander shows whether it has a subfolder now.
            const auto last = RememberLastNode();
            Tree.Nodes.RemoveChildren(node);
            MakeNodes(node);
            FollowLastNode(last);
        }
        reread = true;
    }
    if (folderShown && m_folder && !m_folder->StillThere()) {
        FollowGoneFolder();
        reread = true;
    }
    // Files written in an open folder that is not listed change nothing shown.
    if (reread)
        WatchShown();
}

void Main::FollowGoneFolder()
{
    const std::string gone = NodeKeyOf(State.FolderPath);
    const auto standing = [&](const TreeNode* node) {
        if (!node || node->Key().empty() || Rebased(node->Key(), gone, "") != node->Key())
            return false;
        try {
            return State.FileSys->FolderExists(node->Key().size() == 2 ? node->Key() + "\\" : node->Key());
        } catch (const std::exception&) {
            return false;
        }
    };
    // The folder highlighted now, unless it is the gone one (or one made
    // again in its place) or lies in it; otherwise the nearest parent.
    TreeNode* node = Tree.SelectedItem();
    if (!standing(node)) {
        node = nullptr;
        for (std::string up = gone; !node && up.size() > 2;) {
            up = up.substr(0, up.rfind('\\'));
            if (TreeNode* parent = Tree.Nodes.Find(up); standing(parent))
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

void Main::RelistFiles()
{
    auto& items = FileList.ListItems;
    std::vector<std::shared_ptr<File>> files;
    try {
        files = State.FileSys->GetFolder(m_files.Listed())->Files();
        m_order.Sort(files, [](const std::shared_ptr<File>& file) { return file->Name(); });
    } catch (const std::exception&) {
        // The folder went, or can no longer be read: nothing of it stays
        // listed, as when a click finds a folder gone.
        m_files.Forget();
        HideButtons();
        State.SelFile.reset();
        return;
    }

    // The selected file renamed by another program: its item takes the new
    // name, keeping the highlight, the selection and the commands on it.
    const bool selectedStays = std::any_of(files.begin(), files.end(), [&](const std::shared_ptr<File>& file) {
        return file->Path() == State.SelFilePath;
    });
    if (State.SelFile && !selectedStays) {
        ListItem* selected = items.Find(State.SelFilePath);
        for (const auto& file : files) {
            if (!selected || items.Find(file->Path()) || !State.SelFile->SameFile(*file))
                continue;
            const std::string oldPath = State.SelFilePath;
            selected->SetKey(file->Path());
            selected->SetText(file->Name());
            FollowRename(oldPath, file->Path());
            State.SelFile = file;
            break;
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
    try {
        if (!items.Find(State.SelFilePath))
            throw std::runtime_error("gone");
        State.SelFile = State.FileSys->GetFile(State.SelFilePath);
        Sizelbl.SetCaption(SizeText(static_cast<double>(State.SelFile->Size())) + " / " + Sizelbl.Tag());
    } catch (const std::exception&) {
        State.SelFile.reset();
        HideButtons();
        Sizelbl.SetCaption(count);
    }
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

void Main::RereadChildren(TreeNode* node)
{
    std::vector<std::shared_ptr<Folder>> subFolders;
    try {
        subFolders = State.FileSys->GetFolder(node->Key().size() == 2 ? node->Key() + "\\" : node->Key())->SubFolders();
        m_order.Sort(subFolders, [](const std::shared_ptr<Folder>& folder) { return folder->Name(); });
    } catch (const std::exception&) {
        // Its own parent, when open, takes the node away.
        return;
    }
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
