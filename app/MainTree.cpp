// The main window's folder tree: expanding and clicking nodes, their
// placeholders, and renaming folders from the tree.
#include "app/Main.h"

#include "common/PlatformError.h"

#include <optional>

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
    // The click's last steps come once its expansion has ended; a click or a
    // refresh that supersedes the expansion drops them with it.
    const std::weak_ptr<const void> life = node->Life();
    Expand(node, [this, node, life] {
        if (life.expired())
            return;
        node->SetExpanded(true);
        State.LastNodeIndex = node->Index();
        State.EditArmed = 1;
        m_folders.Clicked(*node);
    });
}

void Main::Tree_Expand(TreeNode* node)
{
    Expand(node, {});
}

struct Main::Expansion {
    bool Root = false;
    bool Ready = true;
    std::string VolumeName;
    VolumeId Volume;
    std::shared_ptr<Folder> Opened;
    std::exception_ptr OpenFailure;
    std::vector<std::shared_ptr<Folder>> SubFolders;
    // Every file of the folder, when the read of its subfolders looked at
    // each (a share that tells no kinds): the listing takes them from here.
    std::shared_ptr<LookedFiles> Looked;
};

void Main::Expand(TreeNode* node, std::function<void()> done)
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
    m_calls.Drop(m_expansion);
    m_calls.Drop(m_placeholders);
    // Until the folder is open, the commands act on no folder rather than
    // on the one opened before, which the highlight has left.
    DropFolderCommands();
    Tree.SetMousePointer(Hourglass);

    const std::string key = node->Key();
    m_expanding = key;
    const std::string shownDrive = key.substr(0, 2);
    const auto shownVolume = m_rootVolumes.find(shownDrive);
    const VolumeId before = shownVolume != m_rootVolumes.end() ? shownVolume->second : VolumeId{};
    auto read = std::make_shared<Expansion>();
    read->Root = key.size() == 2;
    const std::shared_ptr<const NameOrder> order = m_sharedOrder;
    const std::weak_ptr<const void> life = node->Life();
    m_expansion = m_calls.Ask(
        key,
        [read, key, order](FileSystemService& service) {
            std::string path = key;
            if (read->Root) {
                // A drive that cannot say it is ready, or has gone from the table, is not ready.
                read->Ready = false;
                try {
                    for (const auto& drive : service.Drives()) {
                        if (drive->DriveLetter() + ":" == key) {
                            read->Ready = drive->IsReady();
                            if (read->Ready)
                                read->VolumeName = drive->VolumeName();
                            break;
                        }
                    }
                } catch (const std::exception&) {
                    read->Ready = false;
                }
                if (!read->Ready)
                    return;
            }
            try {
                read->Volume = service.VolumeOf(key.substr(0, 2) + "\\");
            } catch (const std::exception&) {
            }
            if (path.back() != '\\')
                path += '\\';
            try {
                read->Opened = service.GetFolder(path);
            } catch (const std::exception&) {
                read->OpenFailure = std::current_exception();
                return;
            }
            // From here on a failing step is skipped and the next one runs.
            try {
                auto looked = std::make_shared<LookedFiles>();
                if (read->Opened->SubFoldersWithFiles(read->SubFolders, looked->Files)) {
                    looked->Opened = read->Opened;
                    read->Looked = std::move(looked);
                }
                order->Sort(read->SubFolders, [](const std::shared_ptr<Folder>& folder) { return folder->Name(); });
            } catch (const std::exception&) {
            }
        },
        [this, node, life, rebuild, read, key, before, done = std::move(done)](std::exception_ptr) {
            if (life.expired() || rebuild != m_folders.Rebuilds())
                return;
            Tree.SetMousePointer(DefaultPointer);
            ExpansionRead(node, rebuild, *read, key, before);
            if (done && !life.expired())
                done();
        });
}

void Main::ExpansionRead(TreeNode* node, unsigned rebuild, const Expansion& read, std::string path,
                         const VolumeId& before)
{
    if (read.Root) {
        if (!read.Ready) {
            node->SetText(path + " " + "(Not Ready)");
            m_files.Forget();
            // The highlight is on a drive that cannot be read: the folder
            // commands must not go on acting on the folder opened before.
            DropFolderCommands();
            return;
        }
        node->SetText(path + " " + read.VolumeName);
        m_rootVolumes[path] = read.Volume;
    } else if (before.Known() && !(read.Volume == before)) {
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
    if (!read.Opened) {
        m_folder.reset();
        m_files.Forget();
        HideButtons();
        m_desktop.Beep();
        return;
    }
    State.CurFolder = read.Opened;
    m_folder = State.CurFolder;

    // From here on a failing step is skipped and the next one runs. Changes
    // from the disk may have given the node placeholders meanwhile.
    Tree.Nodes.RemoveChildren(node);
    std::vector<std::pair<TreeNode*, std::shared_ptr<Folder>>> children;
    children.reserve(read.SubFolders.size());
    for (const auto& folder : read.SubFolders) {
        try {
            children.emplace_back(Tree.Nodes.Add(node, Relationship::Child, folder->Path(), folder->Name()), folder);
        } catch (const std::exception&) {
        }
    }
    // The files are listed, then the children get their placeholders, each
    // read on the drive's thread.
    const std::weak_ptr<const void> life = node->Life();
    auto placeholders = std::make_shared<std::function<void()>>(
        [this, node, life, rebuild, children = std::move(children)]() mutable {
            if (!life.expired() && rebuild == m_folders.Rebuilds())
                AddPlaceholders(node, rebuild, std::move(children));
        });
    PopulateFileList(
        path, [placeholders](const std::exception&) { (*placeholders)(); }, [placeholders] { (*placeholders)(); },
        read.Looked);
    WatchShown();
}

void Main::AddPlaceholders(TreeNode* node, unsigned rebuild,
                           std::vector<std::pair<TreeNode*, std::shared_ptr<Folder>>> children)
{
    if (children.empty())
        return;
    // The first subfolder of each child, or none; read where the folders are.
    auto firsts = std::make_shared<std::vector<std::optional<std::string>>>(children.size());
    std::vector<std::shared_ptr<Folder>> folders;
    std::vector<std::weak_ptr<const void>> lives;
    for (const auto& [child, folder] : children) {
        folders.push_back(folder);
        lives.push_back(child->Life());
    }
    const std::weak_ptr<const void> life = node->Life();
    m_calls.Drop(m_placeholders);
    m_placeholders = m_calls.Ask(
        node->Key(),
        [firsts, folders = std::move(folders)](FileSystemService&) {
            for (std::size_t i = 0; i < folders.size(); ++i) {
                try {
                    const auto subFolders = folders[i]->SubFolders();
                    if (!subFolders.empty())
                        (*firsts)[i] = subFolders.front()->Name();
                } catch (const std::exception&) {
                }
            }
        },
        [this, life, rebuild, firsts, lives, children = std::move(children)](std::exception_ptr) {
            if (life.expired() || rebuild != m_folders.Rebuilds())
                return;
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (lives[i].expired() || !(*firsts)[i] || children[i].first->Child())
                    continue;
                try {
                    Tree.Nodes.Add(children[i].first, Relationship::Child, "", *(*firsts)[i]);
                } catch (const std::exception&) {
                }
            }
            WatchShown();
        });
}

void Main::MakeNodes(TreeNode* node)
{
    if (!node || !State.FileSys || node->Key().empty())
        return;
    auto first = std::make_shared<std::optional<std::string>>();
    const std::weak_ptr<const void> life = node->Life();
    m_calls.Ask(
        node->Key(),
        [first, key = node->Key()](FileSystemService& service) {
            const auto subFolders = service.GetFolder(key)->SubFolders();
            if (!subFolders.empty())
                *first = subFolders.front()->Name();
        },
        [this, node, life, first](std::exception_ptr failure) {
            // A node that went, or got children meanwhile, is left as it is.
            if (failure || life.expired() || !*first || node->Child())
                return;
            try {
                Tree.Nodes.Add(node, Relationship::Child, "", **first);
            } catch (const std::exception&) {
            }
        });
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
    if (!State.FileSys)
        return;
    // The rename is made on the folder's drive's thread; the node, the keys
    // and the paths follow when it is done.
    struct Renamed {
        std::shared_ptr<Folder> Renamed;
        std::string OldPath;
        std::string NewPath;
        Followed Now;
    };
    auto renamed = std::make_shared<Renamed>();
    const std::string folderPath = m_folder ? m_folder->Path() : std::string();
    const std::weak_ptr<const void> life = node->Life();
    m_calls.Ask(
        node->Key(),
        [renamed, key = node->Key(), newText, folderPath, filePath = State.SelFilePath](FileSystemService& service) {
            renamed->Renamed = service.GetFolder(key);
            renamed->OldPath = renamed->Renamed->Path();
            renamed->Renamed->SetName(newText);
            renamed->NewPath = renamed->Renamed->Path();
            renamed->Now = ReadFollowed(service, renamed->OldPath, renamed->NewPath, folderPath, filePath);
        },
        [this, renamed, node, life, newText](std::exception_ptr failure) {
            if (!failure) {
                const std::string& oldPath = renamed->OldPath;
                const std::string& newPath = renamed->NewPath;
                if (State.CurFolder && State.CurFolder->Path() == oldPath)
                    State.CurFolder = renamed->Renamed;
                if (!life.expired()) {
                    node->SetText(newText);
                    m_folders.FollowRename(node, oldPath, newPath);
                }
                FollowRename(oldPath, newPath, renamed->Now);
                if (!life.expired())
                    m_folders.PlaceInOrder(node);
                WatchShown();
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const PlatformError& error) {
                ShowRenameFailure(error);
                if (life.expired())
                    return;
                if (!renamed->Renamed) {
                    RefreshTree();
                    return;
                }
                // A drive's root has no name of its own: its node keeps its text.
                const std::string name = renamed->Renamed->Name();
                if (!name.empty())
                    node->SetText(name);
            } catch (const std::exception&) {
            }
        });
}

Main::Followed Main::ReadFollowed(FileSystemService& service, const std::string& oldPath, const std::string& newPath,
                                  const std::string& folderPath, const std::string& filePath)
{
    Followed now;
    now.FolderPath = Rebased(folderPath, oldPath, newPath);
    if (!folderPath.empty() && now.FolderPath != folderPath) {
        try {
            now.FolderNow = service.GetFolder(now.FolderPath);
        } catch (const std::exception&) {
        }
    }
    now.FilePath = Rebased(filePath, oldPath, newPath);
    if (!filePath.empty() && now.FilePath != filePath) {
        try {
            now.FileNow = service.GetFile(now.FilePath);
        } catch (const std::exception&) {
        }
    }
    return now;
}

void Main::FollowRename(const std::string& oldPath, const std::string& newPath, const Followed& now)
{
    State.FolderPath = Rebased(State.FolderPath, oldPath, newPath);
    m_files.FollowRename(oldPath, newPath);
    State.PasteTarget = Rebased(State.PasteTarget, oldPath, newPath);
    State.ClipItem.Path = Rebased(State.ClipItem.Path, oldPath, newPath);
    State.View.Path = Rebased(State.View.Path, oldPath, newPath);
    // The current folder's object follows a rename of it or of a folder it lies in.
    if (m_folder && Rebased(m_folder->Path(), oldPath, newPath) != m_folder->Path()) {
        const std::string moved = Rebased(m_folder->Path(), oldPath, newPath);
        m_folder = now.FolderPath == moved ? now.FolderNow : nullptr;
    }

    // The listed files keep working: the renamed file's item and, for a
    // folder, every item inside it.
    m_files.FollowItems(oldPath, newPath);
    const std::string selected = Rebased(State.SelFilePath, oldPath, newPath);
    if (selected != State.SelFilePath) {
        State.SelFilePath = selected;
        if (State.SelFile)
            State.SelFile = now.FilePath == selected ? now.FileNow : nullptr;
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
