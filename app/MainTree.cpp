// The main window's folder tree: expanding and clicking nodes, their
// placeholders, and renaming folders from the tree.
#include "app/Main.h"

#include "common/PlatformError.h"

namespace tarnwick {

void Main::Tree_NodeClick(TreeNode* node)
{
    if (!node)
        return;
    if (node->Index() == State.LastNodeIndex && State.EditArmed == 1 && m_folders.ClickedAgain(*node)) {
        Tree.SetSelectedItem(node);
        Tree.StartLabelEdit();
        State.EditArmed = 0;
        return;
    }
    Tree.SetSelectedItem(node);
    const unsigned rebuilds = m_folders.Rebuilds();
    Tree_Expand(node);
    // A click that ran during the expansion's yield may have removed the node.
    if (rebuilds + 1 != m_folders.Rebuilds())
        return;
    node->SetExpanded(true);
    State.LastNodeIndex = node->Index();
    State.EditArmed = 1;
    m_folders.Clicked(*node);
}

void Main::Tree_Expand(TreeNode* node)
{
    if (!node || node->Key().empty() || !State.FileSys)
        return;
    // The node expanded becomes the current folder, however it was expanded
    // (a click, its expander, the keyboard): the highlight goes with it, so
    // what the folder commands act on is always the folder the user sees marked.
    Tree.SetSelectedItem(node);
    // The children go directly, with everything below them; from now on the
    // node's expander shows whether it has any.
    Tree.Nodes.RemoveChildren(node);
    node->SetShowsExpander(false);
    const unsigned rebuild = m_folders.Rebuild();

    std::string path = node->Key();
    if (path.size() == 2) {
        // A drive that cannot say it is ready, or has gone from the table, is not ready.
        bool ready = false;
        std::string volume;
        try {
            for (const auto& drive : State.FileSys->Drives()) {
                if (drive->DriveLetter() + ":" == path) {
                    ready = drive->IsReady();
                    if (ready)
                        volume = drive->VolumeName();
                    break;
                }
            }
        } catch (const std::exception&) {
            ready = false;
        }
        if (!ready) {
            node->SetText(path + " " + "(Not Ready)");
            m_files.Forget();
            // The highlight is on a drive that cannot be read: the folder
            // commands must not go on acting on the folder opened before.
            DropFolderCommands();
            return;
        }
        node->SetText(path + " " + volume);
        m_rootVolumes[path] = RootVolume(path);
    } else if (const auto shown = m_rootVolumes.find(path.substr(0, 2));
               shown != m_rootVolumes.end() && shown->second.Known() && !(RootVolume(shown->first) == shown->second)) {
        // The volume the tree was read from went away, or another came to
        // its letter, before the roots caught up: nothing below the node is
        // what the node shows. The roots follow shortly.
        m_files.Forget();
        HideButtons();
        DropFolderCommands();
        if (m_mounts)
            m_mounts->Postpone();
        m_desktop.Beep();
        return;
    }
    if (path.back() != '\\')
        path += '\\';

    State.FolderPath = path;
    State.PasteTarget = path;
    m_folderVolume = m_rootVolumes.count(path.substr(0, 2)) ? m_rootVolumes[path.substr(0, 2)] : VolumeId{};
    KeepDriveLetters();
    FolCopyBut.SetEnabled(true);
    FolDelBut.SetEnabled(true);
    CreateFol.SetEnabled(true);

    // A folder that has gone since its node was made lists as empty, with a
    // beep, and the program goes on.
    try {
        State.CurFolder = State.FileSys->GetFolder(path);
        m_folder = State.CurFolder;
    } catch (const std::exception&) {
        m_folder.reset();
        m_files.Forget();
        HideButtons();
        m_desktop.Beep();
        return;
    }
    Form.SetMousePointer(Hourglass);

    // From here on a failing step is skipped and the next one runs.
    std::vector<std::shared_ptr<Folder>> subFolders;
    try {
        subFolders = State.CurFolder->SubFolders();
        m_order.Sort(subFolders, [](const std::shared_ptr<Folder>& folder) { return folder->Name(); });
    } catch (const std::exception&) {
    }
    std::vector<std::pair<TreeNode*, std::shared_ptr<Folder>>> children;
    children.reserve(subFolders.size());
    for (auto& folder : subFolders) {
        try {
            children.emplace_back(Tree.Nodes.Add(node, Relationship::Child, folder->Path(), folder->Name()),
                                  std::move(folder));
        } catch (const std::exception&) {
        }
    }
    subFolders.clear();

    m_folders.LetOthersRun();
    if (rebuild != m_folders.Rebuilds()) {
        // Another expansion or a refresh has rebuilt these nodes meanwhile.
        Form.SetMousePointer(m_operations.RestingPointer());
        return;
    }
    try {
        PopulateFileList(path);
    } catch (const std::exception&) {
    }

    for (const auto& [child, folder] : children) {
        try {
            m_folders.AddPlaceholder(child, *folder);
        } catch (const std::exception&) {
        }
    }
    WatchShown();
    Form.SetMousePointer(m_operations.RestingPointer());
}

void Main::MakeNodes(TreeNode* node)
{
    try {
        if (!node || !State.FileSys)
            return;
        m_folders.AddPlaceholder(node, *State.FileSys->GetFolder(node->Key()));
    } catch (const std::exception&) {
    }
}

void Main::Tree_AfterLabelEdit(TreeNode* node, const std::string& newText)
{
    // The folder renamed is the edited node's own, whatever has been opened
    // or expanded since the edit began.
    if (!node || node->Key().empty())
        return;
    // A folder that a running paste or delete reads or writes, or one that
    // holds them, keeps its name until it is done, and no folder takes the
    // name a paste's copy is to take.
    if (m_operations.RenameTouches(node->Key(), newText)) {
        m_desktop.Beep();
        return;
    }
    std::shared_ptr<Folder> folder;
    try {
        if (!State.FileSys)
            throw PlatformError(91, "Object variable or With block variable not set");
        folder = State.FileSys->GetFolder(node->Key());
        const std::string oldPath = folder->Path();
        folder->SetName(newText);
        node->SetText(newText);
        const std::string newPath = folder->Path();
        if (State.CurFolder && State.CurFolder->Path() == oldPath)
            State.CurFolder = folder;
        m_folders.FollowRename(node, oldPath, newPath);
        FollowRename(oldPath, newPath);
        m_folders.PlaceInOrder(node);
        WatchShown();
    } catch (const PlatformError& error) {
        ShowRenameFailure(error);
        try {
            if (!folder)
                throw PlatformError(91, "Object variable or With block variable not set");
            // A drive's root has no name of its own: its node keeps its text.
            const std::string name = folder->Name();
            if (!name.empty())
                node->SetText(name);
        } catch (const std::exception&) {
            RefreshTree();
        }
    }
}

void Main::FollowRename(const std::string& oldPath, const std::string& newPath)
{
    State.FolderPath = Rebased(State.FolderPath, oldPath, newPath);
    m_files.FollowRename(oldPath, newPath);
    State.PasteTarget = Rebased(State.PasteTarget, oldPath, newPath);
    State.ClipItem.Path = Rebased(State.ClipItem.Path, oldPath, newPath);
    State.View.Path = Rebased(State.View.Path, oldPath, newPath);
    // The current folder's object follows a rename of it or of a folder it lies in.
    if (m_folder && Rebased(m_folder->Path(), oldPath, newPath) != m_folder->Path()) {
        try {
            m_folder = State.FileSys->GetFolder(Rebased(m_folder->Path(), oldPath, newPath));
        } catch (const std::exception&) {
            m_folder.reset();
        }
    }

    // The listed files keep working: the renamed file's item and, for a
    // folder, every item inside it.
    m_files.FollowItems(oldPath, newPath);
    const std::string selected = Rebased(State.SelFilePath, oldPath, newPath);
    if (selected != State.SelFilePath) {
        State.SelFilePath = selected;
        if (State.SelFile) {
            try {
                State.SelFile = State.FileSys->GetFile(selected);
            } catch (const std::exception&) {
                State.SelFile.reset();
            }
        }
    }
}

void Main::ShowRenameFailure(const PlatformError& error)
{
    m_desktop.MsgBox("Sorry. The file couldn't be renamed. Here's why: " + error.Text(),
                     MsgButtons::OkOnly, "Unable to Rename");
}

void Main::DropFolderCommands()
{
    State.FolderPath.clear();
    State.PasteTarget.clear();
    FolCopyBut.SetEnabled(false);
    FolDelBut.SetEnabled(false);
    CreateFol.SetEnabled(false);
}

} // namespace tarnwick
