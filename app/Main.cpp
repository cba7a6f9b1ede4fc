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
    if (!State.FileSys)
        return;
    for (const std::string& place : places) {
        bool exists = false;
        try {
            exists = State.FileSys->FileExists(place);
        } catch (const std::exception&) {
        }
        if (exists) {
            found = true;
            path = place;
            return;
        }
    }
}

void Main::ShowCopyManager()
{
    CopyMan.Show();
}

std::string Main::RootText(const Drive& drive, const std::string& letter, bool& ready)
{
    // A drive that cannot tell its readiness or its name counts as not ready.
    ready = false;
    try {
        if (drive.IsReady()) {
            std::string text = letter + ": " + drive.VolumeName();
            ready = true;
            return text;
        }
    } catch (const std::exception&) {
    }
    return letter + ": (Not Ready)";
}

void Main::AddDriveRoots()
{
    if (!State.FileSys)
        return;
    std::vector<std::shared_ptr<Drive>> drives;
    KeepDriveLetters();
    m_rootVolumes.clear();
    try {
        drives = State.FileSys->Drives();
    } catch (const std::exception&) {
        return;
    }
    for (const auto& drive : drives) {
        std::string letter;
        try {
            letter = drive->DriveLetter();
        } catch (const std::exception&) {
            continue;
        }
        bool ready = false;
        const std::string text = RootText(*drive, letter, ready);
        m_rootVolumes[letter + ":"] = RootVolume(letter + ":");
        try {
            TreeNode* root = Tree.Nodes.Add(letter + ":", text);
            // A ready drive with folders shows its expander from the start,
            // so the keyboard opens it as it opens any other folder.
            root->SetShowsExpander(RootHasFolders(letter + ":", ready));
        } catch (const std::exception&) {
        }
    }
}

void Main::RefreshTree()
{
    Tree.Nodes.Clear();
    m_folders.Rebuild();
    AddDriveRoots();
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
    if (keyCode == KeyEscape && Busy() && !Tree.Editing() && !FileList.Editing())
        m_operations.Stop(false);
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
    // The program may end from inside a yield, where nothing below returns:
    // a queued copy at work stops first, its partial copy either kept as a
    // job of the saved queue or removed, so none is left behind unreferenced.
    // A paste or a delete on its own thread stops at its next block or file
    // and is waited for, so its partial copy goes with it.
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
