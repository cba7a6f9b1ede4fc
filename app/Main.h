#pragma once

#include "app/DriveCalls.h"
#include "app/LongOperations.h"
#include "app/BrowserState.h"
#include "app/FileListPane.h"
#include "app/FolderTreePane.h"
#include "app/MainLayout.h"
#include "copyqueue/CopyMan.h"
#include "fs/FolderWatch.h"
#include "fs/MountWatch.h"
#include "fs/NameOrder.h"
#include "properties/PropertiesF.h"
#include "viewer/Viewer.h"
#include "toolkit/WindowToolkit.h"

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

class PlatformError;

// The program's main window: the tree of drives and folders, the file list,
// the folder and file buttons beneath them and the size and attribute labels.
// It owns its file-system service and its state for the life of the program.
class Main {
public:
    // `fileSystem` creates the window's service; `desktop` gives the dialogs,
    // launching, the beep and the end of the program. Runs the load handler.
    // With `stateFolder` (a machine path), the copy queue is saved there and
    // taken up again on the next start (see CopyMan).
    Main(FileSystemFactory fileSystem, Desktop& desktop, const std::string& stateFolder = {});

    void Show();

    // Collapses the tree to its drive roots and disables the folder commands.
    void RefreshTree();
    // Adds one root node per drive of the service, waiting a moment for the
    // drives' answers (start-up): a drive that has not answered by then
    // shows as not ready, and takes its label when it answers.
    void AddDriveRoots();
    // Shows the About box modally.
    void ShowAbout();
    // Opens the tree down to the folder at the Windows path `path`, clicking
    // each folder on the way, and lists its files. A path that is no folder
    // leaves the window as it started, with a message naming `shownAs`
    // (the path as the user gave it; `path` when empty).
    void OpenAt(const std::string& path, const std::string& shownAs = {});
    // Says that the folders given after the first were not opened.
    void IgnoredAtStart(const std::vector<std::string>& folders);

    // The folder tree and the folder listing.
    void Tree_NodeClick(TreeNode* node);
    void Tree_Expand(TreeNode* node);
    // The label of `node` was edited to `newText`: its folder is renamed.
    void Tree_AfterLabelEdit(TreeNode* node, const std::string& newText);
    // Gives `node` one placeholder child when its folder has a subfolder.
    void MakeNodes(TreeNode* node);
    // Fills the file list with the files of the folder at `path`. The list
    // empties at once; the files are read on the drive's thread and listed
    // when they come, then `then` runs. A failure goes to `failed` (nowhere
    // without it); a listing begun after this one drops its result.
    // `looked`: the folder as an expansion opened it and every file it
    // looked at on the way (see Folder::SubFoldersWithFiles), which the
    // listing takes rather than look at them again.
    struct LookedFiles {
        std::shared_ptr<tarnwick::Folder> Opened;
        std::vector<ListedEntry> Files;
    };
    void PopulateFileList(const std::string& path, std::function<void(const std::exception&)> failed = {},
                          std::function<void()> then = {}, std::shared_ptr<const LookedFiles> looked = {});
    void HideButtons();
    // The folder commands stop acting on any folder: the folder they named
    // is gone or no longer the one shown.
    void DropFolderCommands();

    // File selection.
    void FileList_ItemClick(ListItem* item);
    // The label of `item` was edited to `newText`: its file is renamed.
    void FileList_AfterLabelEdit(ListItem* item, const std::string& newText);

    // The clipboard and the file operations.
    void CopyBut_Click();
    void FolCopyBut_Click();
    // A mouse button released over Paste (1 left, 2 right, 4 middle) with
    // the shift state: Shift, Ctrl or Alt queues a file's copy.
    void PasteBut_MouseUp(int button, int shift);
    void DelBut_Click();
    void FolDelBut_Click();
    void CreateFol_Click();
    // True while a long operation (a paste, a folder's delete) runs as a job.
    bool Busy() const;
    // True while the window waits for a drive's answer (an expansion, a
    // listing, a file's look, a drive's readiness).
    bool Waiting() const { return m_calls.Pending() > 0; }

    // The View and Run commands.
    void ViewBut_Click();
    void RunBut_Click();

    void Form_Load();
    void Form_KeyDown(int keyCode, int shift);
    void Form_Resize();
    // Closing the window: unsaved edits in the viewer are asked about first.
    void Form_QueryUnload(bool& cancel);
    void Form_Unload();

    // The controls' places as they stand, and applying new ones.
    MainLayout CurrentLayout() const;
    void ApplyLayout(const MainLayout& layout);

    tarnwick::Form Form;
    TreeView Tree{Form};
    ListView FileList{Form};
    Button CreateFol{Form, "Create"};
    Button FolCopyBut{Form, "Copy Folder", true};
    Button PasteBut{Form, "Paste"};
    Button FolDelBut{Form, "Delete"};
    Button CopyBut{Form, "Copy File", true};
    Button DelBut{Form, "Delete"};
    Button RunBut{Form, "Run"};
    Button ViewBut{Form, "View"};
    Label Sizelbl{Form};
    Label Attriblbl{Form};

    BrowserState State;
    // The queue of copies; shown at the end of start-up, it hides itself.
    tarnwick::CopyMan CopyMan;

    // Clicks on the size and attribute labels: the selected file's properties.
    void Sizelbl_Click();
    void Attriblbl_Click();
    // The properties dialog, created on first use and reused.
    std::unique_ptr<PropertiesF> Properties;
    // The viewer, created on first use and reused.
    std::unique_ptr<Viewer> ViewerWindow;

private:
    // How often roots shown as not ready are asked again, in milliseconds.
    static constexpr int RootRetryMs = 3000;
    // How long the roots' answers are awaited before the roots stand (at
    // start-up, F5, a mount change): under a second, so that the window
    // shows within one whatever a drive does.
    static constexpr int RootsAwaitedMs = 800;
    // A drive root's text, "C: Label" or "C: (Not Ready)"; `ready` tells which.
    static std::string RootText(const Drive& drive, const std::string& letter, bool& ready);
    // What a drive's root shows, read on the drive's thread.
    struct RootFacts {
        std::string Text;
        bool Ready = false;
        VolumeId Volume;
        bool HasFolders = false;
        // Whether HasFolders was looked at yet.
        bool FoldersKnown = true;
    };
    // `shown` is told the text and the volume before the folders are looked
    // at (on a share whose root holds many entries, that takes long).
    static RootFacts ReadRoot(FileSystemService& service, const std::string& letter,
                              const std::function<void(const RootFacts&)>& shown = {});
    // Asks the drive `key` for its root: its answer, and the text it shows
    // before, go to ShowRoot (forgetting when `forget` says so).
    DriveCalls::Ticket AskRoot(const std::string& key, std::function<bool()> forget,
                               std::function<void()> answered);
    // The letters of the service's drives, in order; false when it cannot tell.
    static bool DriveLetters(FileSystemService& service, std::vector<std::string>& letters);
    // Reads the drive table on a thread of its own and then each drive's
    // root on its drive's thread; the roots follow the answers as they come
    // (ShowRoot), and a drive that has not answered within RootsAwaitedMs of
    // the table's answer shows as not ready until it does. The window's
    // thread waits for the answers `wait` at most (at start-up; F5 and a
    // change of the mounts do not wait). After a change of the mounts
    // (`mountsChanged`), what was read from a drive whose volume or state
    // changed no longer stands (the listing, the folder commands); F5 and
    // start-up leave them as they are.
    void ReadDrives(std::chrono::milliseconds wait, bool mountsChanged);
    // The drive table's answer to the reading `reading`: roots whose
    // letters went are removed, and every drive is asked for its root.
    void DrivesRead(unsigned reading, const std::vector<std::string>& letters);
    // The roots of the reading `reading` that have not answered in time show as not ready.
    void RootsAwaited(unsigned reading);
    // A root's answer: the root shows what its drive says, closed, or is
    // added in its place when missing; what was read from another volume or
    // state of that drive no longer stands when `forget`.
    void ShowRoot(const std::string& key, const RootFacts& facts, bool forget = false);
    // What was read from the drive `key` ("D:") no longer stands: the
    // listing of one of its folders, and the folder commands on one.
    void ForgetDrive(const std::string& key);
    // Every few seconds a root shown as not ready is asked again on its
    // drive's thread, unless that drive is still inside a call: a share that
    // stopped answering comes back by itself once it answers.
    void RootRetry_Timer();
    // Tree_Expand, then `done` once the expansion has read its folder (and
    // not at all when a later one superseded it or the node went).
    void Expand(TreeNode* node, std::function<void()> done);
    // What an expansion read on its drive's thread, and the steps that follow it.
    struct Expansion;
    void ExpansionRead(TreeNode* node, unsigned rebuild, const Expansion& read, std::string path,
                       const VolumeId& before);
    // Gives the children of the expanded `node` their placeholders, read on the drive's thread.
    void AddPlaceholders(TreeNode* node, unsigned rebuild,
                         std::vector<std::pair<TreeNode*, std::shared_ptr<Folder>>> children);
    // A file's click, past the steps that need no disk: its look-up.
    void LookAtFile(ListItem* item, const std::string& key, int index);
    // Opens the folder whose `names` lie below the node `key`, from the
    // name at `depth` on, each node clicked once the one above is open.
    void OpenFrom(std::string key, std::size_t depth, std::vector<std::string> names,
                  std::function<void(const std::string&)> refuse);
    // Drops every answer the window still waits for from a drive: the user went elsewhere.
    void DropBrowsing();
    // True while an expansion or a listing waits for a drive that still
    // answers: changes from the disk wait for it rather than change the
    // nodes and items under it.
    bool HoldsNodes() const;
    void FindProgram(const std::vector<std::string>& places, bool& found, std::string& path);
    void ShowCopyManager();
    // After a rename of a file or a folder, every path the window keeps that
    // named it or lay in it follows the new path: the clipboard, the View
    // request, the selected file, the current folder and the listed keys.
    // `now` holds the objects for the current folder and the selected file
    // at their new paths, read on the drive's thread with the rename; one
    // missing leaves that path without an object.
    struct Followed {
        std::string FolderPath;
        std::shared_ptr<Folder> FolderNow;
        std::string FilePath;
        std::shared_ptr<File> FileNow;
    };
    void FollowRename(const std::string& oldPath, const std::string& newPath, const Followed& now);
    // Reads, on a drive's thread, the objects FollowRename needs after the
    // rename of `oldPath` to `newPath`, for the folder and file paths given.
    static Followed ReadFollowed(FileSystemService& service, const std::string& oldPath, const std::string& newPath,
                                 const std::string& folderPath, const std::string& filePath);
    // Watches the listed folder and every open folder of the tree.
    void WatchShown();
    // Other programs changed watched folders: the list and the tree follow.
    void Disk_Changed(const std::vector<FolderChange>& changes);
    // The node last clicked, kept across removals of other nodes.
    FolderTreePane::LastNode RememberLastNode() const;
    void FollowLastNode(const FolderTreePane::LastNode& last);
    // Volumes were mounted or unmounted: the drive roots follow.
    void Drives_Changed();
    // Tells the service which drive letters the window still refers to (its
    // folders, its clipboard), so that none of them goes to another volume.
    void KeepDriveLetters();
    // Fails with 76 naming `path` when its drive, as `service` (a drive's
    // thread's) sees it, no longer stands for `volume`, the volume the user saw there.
    static void CheckSameVolume(FileSystemService& service, const std::string& path, const VolumeId& volume);
    // Lists the listed folder afresh in place: items that stay keep their
    // selection and an edit in progress; new ones go to their places; the
    // selected file renamed by another program keeps its item under the new name.
    struct DiskReading;
    void RelistFiles(DiskReading& reading);
    // The changes of a batch, with what was read for them: the list, the
    // tree and the current folder follow.
    void DiskRead(DiskReading& reading, bool relist);
    // The current folder was removed, or removed and made again, by another
    // program: the window lists the folder the tree highlights now, or the
    // nearest parent still there, and the folder commands act on that.
    // `standing` tells which of the highlighted folder and the gone one's
    // parents still stand.
    void FollowGoneFolder(const std::map<std::string, bool>& standing);
    // Makes the children of an open node match its folder's subfolders.
    void RereadChildren(TreeNode* node, const std::vector<std::shared_ptr<Folder>>& subFolders);
    // Asks before a paste replaces what its look found there; true to go on.
    struct PastePlan;
    bool MayReplaceFile(const PastePlan& plan);
    bool MayMergeFolder(const PastePlan& plan);
    // The message of a paste that failed.
    void PasteFailed(const std::exception& failure);
    // A paste whose looks at both ends have come: a merge's look at what it
    // would replace, then PasteLooked.
    void PasteChecked(const std::shared_ptr<PastePlan>& plan);
    // A paste whose look at the disk has come: its question, then the paste.
    void PasteLooked(const PastePlan& plan);
    void ShowRenameFailure(const PlatformError& error);
    // A message box with OK: `prefix`, the description and the number in parentheses.
    void ShowFailure(const std::string& prefix, const PlatformError& error, const std::string& title);
    Viewer& ViewerForm();
    // Hands a file's copy into the folder `dest` to the copy queue.
    void QueueCopy(const std::string& source, const std::string& dest);

    // Holds or frees the commands that would clash with a long operation.
    void HoldCommands(bool hold);
    // The title: the long operation's progress, the queued copies' percentage, the program's name.
    void ShowCaption();

    // How much of the queued copies is done, -1 when none runs.
    int m_queuePercent = -1;

    // The order of folders in the tree and of files in the list.
    // Shared with the drives' threads, which sort there: a call that returns
    // after the window has gone still sorts with it.
    std::shared_ptr<const NameOrder> m_sharedOrder = std::make_shared<const NameOrder>();
    const NameOrder& m_order = *m_sharedOrder;
    // The file list: the folder it lists, from which volume, the item last clicked.
    FileListPane m_files{FileList, m_order};
    // The folder tree: placeholders, order, keys, the node last clicked and
    // the rebuilds that tell an expansion whether its nodes still stand.
    FolderTreePane m_folders{Tree, m_order};
    // The volumes that the current folder (FolderPath) was read from, and
    // that each drive root showed: what the commands acting on them are
    // bound to (the listed folder's is the file list's).
    VolumeId m_folderVolume;
    // The folder of FolderPath as it was opened: one made again under its
    // name is another folder.
    std::shared_ptr<Folder> m_folder;
    std::map<std::string, VolumeId> m_rootVolumes;
    // Reports changes made on disk to the folders shown; none without a service.
    std::unique_ptr<FolderWatch> m_watch;
    // Reports volumes mounted and unmounted; none without a service.
    std::unique_ptr<MountWatch> m_mounts;

    FileSystemFactory m_fileSystem;
    Desktop& m_desktop;
    // The window's calls to its drives, each drive on a thread of its own.
    DriveCalls m_calls{m_fileSystem};
    // The answers the window waits for: the expansion, the listing and the
    // file's look-up in progress, each dropped when a newer one begins.
    DriveCalls::Ticket m_expansion;
    DriveCalls::Ticket m_listing;
    DriveCalls::Ticket m_fileLook;
    DriveCalls::Ticket m_placeholders;
    // A paste's looks at the disk before it goes on (at its target, and at
    // its source on the source's drive), and a folder Delete's.
    DriveCalls::Ticket m_pasteLook;
    DriveCalls::Ticket m_pasteSourceLook;
    DriveCalls::Ticket m_deleteLook;
    // View's look at a text file's attributes before the viewer loads it.
    DriveCalls::Ticket m_viewLook;
    // The reading of a batch of changes from the disk.
    DriveCalls::Ticket m_following;
    // The key of the node whose expansion is awaited.
    std::string m_expanding;
    // Counts readings of the drive roots: a late answer of an older one is dropped.
    unsigned m_rootsRead = 0;
    // The reading's asks: the table's, and each drive's root by key, dropped
    // from here as they answer.
    DriveCalls::Ticket m_tableAsk;
    std::map<std::string, DriveCalls::Ticket> m_rootAsks;
    // Whether the reading follows a change of the mounts (see ReadDrives).
    bool m_mountsChanged = false;
    // Ticks once RootsAwaitedMs after the table's answer (one shot).
    Timer m_rootsAwaited{Form, RootsAwaitedMs, false};
    // The paste or folder delete that runs as a job, if any.
    LongOperations m_operations;
    // The roots asked again, by key, while their answers are awaited.
    std::map<std::string, DriveCalls::Ticket> m_rootRetries;
    Timer m_rootRetry{Form, RootRetryMs, true};
};

} // namespace tarnwick
