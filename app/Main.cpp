#include "app/Main.h"

#include "app/About.h"
#include "app/ExternalPrograms.h"
#include "common/PlatformError.h"

namespace tarnwick {

Main::Main(FileSystemFactory fileSystem, Desktop& desktop, const std::string& stateFolder)
    : CopyMan(fileSystem, desktop, stateFolder)
    , m_fileSystem(std::move(fileSystem))
    , m_desktop(desktop)
    , m_operations(Form, m_fileSystem, [this](bool hold) { HoldCommands(hold); }, [this] { ShowCaption(); })
{
    Form.SetCaption("Tarnwick");
    m_rootRetry.Tick = [this] { RootRetry_Timer(); };
    m_rootsAwaited.Tick = [this] { RootsAwaited(m_rootsRead); };
    // While queued copies run, the title leads with how much of them is done.
    CopyMan.Progress = [this](int percent) {
        m_queuePercent = percent < 0 ? -1 : percent;
        ShowCaption();
    };
    Form.SetIcon(ProgramIcon());
    Form.SetKeyPreview(true);
    Form.Move(0, 0, 12330, 6870);
    Form.CentreOnScreen();
    ApplyLayout(InitialMainLayout());

    CreateFol.SetToolTipText("Make a new folder in the currently selected folder");
    FolCopyBut.SetToolTipText("Copy the last selected folder for Pasting into another folder");
    PasteBut.SetToolTipText("Paste a file of folder into the currently selected folder");
    FolDelBut.SetToolTipText("Delete the last selected folder");
    CopyBut.SetToolTipText("Copy the file for Pasting into anoth folder");
    DelBut.SetToolTipText("Permanantly delete th last selected file");
    ViewBut.SetToolTipText("View the curently selected file");
    Sizelbl.SetToolTipText("Size of selected file/selected folder");
    Attriblbl.SetToolTipText("Attributes of last selected file");

    for (Button* button : {&CreateFol, &FolCopyBut, &PasteBut, &FolDelBut, &CopyBut, &DelBut})
        button->SetEnabled(false);
    RunBut.SetVisible(false);
    ViewBut.SetVisible(false);

    Sizelbl.SetAlignment(Alignment::Right);
    Sizelbl.SetTransparent(true);
    Attriblbl.SetAlignment(Alignment::Right);
    Attriblbl.SetTransparent(true);
    Attriblbl.SetFont({"Small Fonts", 6.75, false});
    Sizelbl.SetActsAsButton("");
    Attriblbl.SetActsAsButton("");
    Sizelbl.Click = [this] { Sizelbl_Click(); };
    Attriblbl.Click = [this] { Attriblbl_Click(); };

    // Names for assistive technology; the tree and the list show no caption.
    Tree.SetAccessibleName("Folders");
    FileList.SetAccessibleName("Files");
    Tree.NodeClick = [this](TreeNode* node) { Tree_NodeClick(node); };
    Tree.Expand = [this](TreeNode* node) { Tree_Expand(node); };
    Tree.AfterLabelEdit = [this](TreeNode* node, const std::string& newText) { Tree_AfterLabelEdit(node, newText); };
    FileList.ItemClick = [this](ListItem* item) { FileList_ItemClick(item); };
    FileList.AfterLabelEdit = [this](ListItem* item, const std::string& newText) {
        FileList_AfterLabelEdit(item, newText);
    };
    CopyBut.Click = [this] { CopyBut_Click(); };
    FolCopyBut.Click = [this] { FolCopyBut_Click(); };
    // Paste acts on a mouse release alone: the keyboard does nothing with it.
    PasteBut.MouseUp = [this](int button, int shift) { PasteBut_MouseUp(button, shift); };
    DelBut.Click = [this] { DelBut_Click(); };
    FolDelBut.Click = [this] { FolDelBut_Click(); };
    CreateFol.Click = [this] { CreateFol_Click(); };
    ViewBut.Click = [this] { ViewBut_Click(); };
    RunBut.Click = [this] { RunBut_Click(); };

    Form.KeyDown = [this](int keyCode, int shift) { Form_KeyDown(keyCode, shift); };
    Form.Resize = [this] { Form_Resize(); };
    Form.QueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
    Form.Unload = [this] { Form_Unload(); };

    Form_Load();
}

void Main::Show()
{
    Form.Show();
}

void Main::Form_Load()
{
    // Without a service the window still opens, with no drives to browse.
    try {
        State.FileSys = m_fileSystem();
    } catch (const std::exception&) {
        State.FileSys.reset();
    }
    if (State.FileSys) {
        m_watch = std::make_unique<FolderWatch>();
        m_watch->Changed = [this](const std::vector<FolderChange>& changes) { Disk_Changed(changes); };
        m_mounts = std::make_unique<MountWatch>();
        m_mounts->Changed = [this] { Drives_Changed(); };
    }
    AddDriveRoots();
    FileList.ListItems.Add("ABOUT", "About this software");
    FindProgram(BrowserPlaces(), State.BrowserFound, State.BrowserPath);
    FindProgram(PlayerPlaces(), State.PlayerFound, State.PlayerPath);
    ShowCopyManager();
}

void Main::FindProgram(const std::vector<std::string>& places, bool& found, std::string& path)
{
    if (!State.FileSys || places.empty())
        return;
    // Asked of the drive's thread, and waited for a second at most: a drive
    // that does not answer leaves the program not found until it does.
    auto place = std::make_shared<std::string>();
    const auto ticket = m_calls.Ask(
        places.front(),
        [place, places](FileSystemService& service) {
            for (const std::string& each : places) {
                bool exists = false;
                try {
                    exists = service.FileExists(each);
                } catch (const std::exception&) {
                }
                if (exists) {
                    *place = each;
                    return;
                }
            }
        },
        [place, &found, &path](std::exception_ptr) {
            if (place->empty())
                return;
            found = true;
            path = *place;
        });
    m_calls.AnswerBy(ticket, DriveCalls::Clock::now() + std::chrono::seconds(1));
}

void Main::ShowCopyManager()
{
    CopyMan.Show();
}

void Main::DropBrowsing()
{
    for (DriveCalls::Ticket* ticket : {&m_expansion, &m_placeholders, &m_listing, &m_fileLook})
        m_calls.Drop(*ticket);
    Tree.SetMousePointer(DefaultPointer);
    FileList.SetMousePointer(DefaultPointer);
}

bool Main::HoldsNodes() const
{
    const auto waits = [this](const DriveCalls::Ticket& ticket, const std::string& path) {
        return DriveCalls::Waiting(ticket) && !m_calls.Stuck(path, std::chrono::seconds(1));
    };
    return waits(m_expansion, m_expanding) || waits(m_listing, m_files.Listed());
}

void Main::RefreshTree()
{
    // A refresh supersedes what the window still waits for.
    DropBrowsing();
    // The roots stand again at once as they were, closed; what the drives
    // say now comes from their threads (ReadDrives), so F5 waits for no disk.
    struct Shown {
        std::string Key;
        std::string Text;
        bool HasFolders = false;
    };
    std::vector<Shown> roots;
    for (const auto& node : Tree.Nodes)
        if (!node->Parent())
            roots.push_back({node->Key(), node->Text(), node->Child() != nullptr || node->ShowsExpander()});
    Tree.Nodes.Clear();
    m_folders.Rebuild();
    for (const Shown& shown : roots) {
        try {
            Tree.Nodes.Add(shown.Key, shown.Text)->SetShowsExpander(shown.HasFolders);
        } catch (const std::exception&) {
        }
    }
    ReadDrives(std::chrono::milliseconds::zero(), false);
    WatchShown();
    FolCopyBut.SetEnabled(false);
    PasteBut.SetEnabled(false);
    FolDelBut.SetEnabled(false);
}

void Main::ShowAbout()
{
    About box;
    box.Form.ShowModal();
}

void Main::Form_KeyDown(int keyCode, int)
{
    // Escape stops a long operation, unless it ends the edit of a label.
    if (keyCode == KeyEscape && !Tree.Editing() && !FileList.Editing()) {
        if (Busy())
            m_operations.Stop(false);
        // Nor does the window wait for a drive any more: what it was reading
        // comes to nothing, and a paste or a folder's Delete still checking
        // the disk does not go on.
        DropBrowsing();
        m_calls.Drop(m_pasteLook);
        m_calls.Drop(m_pasteSourceLook);
        m_calls.Drop(m_deleteLook);
        m_calls.Drop(m_viewLook);
    }
    if (keyCode == KeyF5)
        RefreshTree();
    if (keyCode == KeyF1)
        ShowAbout();
    if (keyCode == KeyF2)
        FileList.StartLabelEdit();
    if (keyCode == KeyDelete && FileList.HasFocus() && DelBut.Visible() && DelBut.Enabled())
        DelBut_Click();
}

void Main::Form_Resize()
{
    Form.SetWidth(MainOuterWidth(Form.Width()));
    ApplyLayout(ArrangeMain(CurrentLayout(), Form.ScaleWidth(), Form.ScaleHeight()));
}

void Main::Form_QueryUnload(bool& cancel)
{
    // Ending the program closes the viewer too: text edited there and not
    // saved is asked about first, and Cancel keeps the program running; after
    // Yes the window closes again once the save has written the file.
    if (ViewerWindow)
        ViewerWindow->Form_QueryUnload(cancel, [this] { Form.Close(); });
}

void Main::Form_Unload()
{
    // The jobs end before the program does: a queued copy at work stops
    // first, its partial copy either kept as a job of the saved queue or
    // removed, so none is left behind unreferenced; a paste or a delete on
    // its own thread stops at its next block or file and is waited for, so
    // its partial copy goes with it. A drive's call that does not return is
    // left to its thread (see DriveCalls): the program does not wait for it.
    m_operations.Stop(true);
    CopyMan.Abandon();
    m_desktop.EndProgram();
}

MainLayout Main::CurrentLayout() const
{
    MainLayout layout;
    layout.Tree = Tree.GetBounds();
    layout.FileList = FileList.GetBounds();
    layout.CreateFol = CreateFol.GetBounds();
    layout.FolCopyBut = FolCopyBut.GetBounds();
    layout.PasteBut = PasteBut.GetBounds();
    layout.FolDelBut = FolDelBut.GetBounds();
    layout.CopyBut = CopyBut.GetBounds();
    layout.DelBut = DelBut.GetBounds();
    layout.RunBut = RunBut.GetBounds();
    layout.ViewBut = ViewBut.GetBounds();
    layout.Sizelbl = Sizelbl.GetBounds();
    layout.Attriblbl = Attriblbl.GetBounds();
    return layout;
}

void Main::ApplyLayout(const MainLayout& layout)
{
    Tree.SetBounds(layout.Tree);
    FileList.SetBounds(layout.FileList);
    CreateFol.SetBounds(layout.CreateFol);
    FolCopyBut.SetBounds(layout.FolCopyBut);
    PasteBut.SetBounds(layout.PasteBut);
    FolDelBut.SetBounds(layout.FolDelBut);
    CopyBut.SetBounds(layout.CopyBut);
    DelBut.SetBounds(layout.DelBut);
    RunBut.SetBounds(layout.RunBut);
    ViewBut.SetBounds(layout.ViewBut);
    Sizelbl.SetBounds(layout.Sizelbl);
    Attriblbl.SetBounds(layout.Attriblbl);
}

} // namespace tarnwick
