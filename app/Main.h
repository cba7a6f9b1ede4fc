#pragma once

#include "app/BrowserState.h"
#include "app/MainLayout.h"
#include "copyqueue/CopyMan.h"
#include "toolkit/WindowToolkit.h"

namespace tarnwick {

// The program's main window: the tree of drives and folders, the file list,
// the folder and file buttons beneath them and the size and attribute labels.
// It owns its file-system service and its state for the life of the program.
class Main {
public:
    // `fileSystem` creates the window's service; `desktop` gives the dialogs,
    // launching, the beep and the end of the program. Runs the load handler.
    Main(FileSystemFactory fileSystem, Desktop& desktop);

    void Show();

    // Collapses the tree to its drive roots and disables the folder commands.
    void RefreshTree();
    // Adds one root node per drive of the service.
    void AddDriveRoots();
    // Shows the About box modally.
    void ShowAbout();

    void Form_Load();
    void Form_KeyDown(int keyCode, int shift);
    void Form_Resize();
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

private:
    void FindProgram(const std::vector<std::string>& places, bool& found, std::string& path);
    void ShowCopyManager();

    FileSystemFactory m_fileSystem;
    Desktop& m_desktop;
};

} // namespace tarnwick
