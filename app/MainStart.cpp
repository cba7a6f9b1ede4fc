// Starting the main window on a folder the user named.
#include "app/Main.h"

#include "common/PlatformError.h"
#include "fs/WindowsPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

void Main::IgnoredAtStart(const std::vector<std::string>& folders)
{
    std::string names;
    for (const std::string& folder : folders)
        names += (names.empty() ? "\"" : ", \"") + folder + "\"";
    m_desktop.MsgBox("Tarnwick opens one folder at a time: it ignored " + names + ".", MsgButtons::OkOnly, "Tarnwick");
}

void Main::OpenAt(const std::string& path, const std::string& shownAs)
{
    const auto refuse = [&](const std::string& why) {
        m_desktop.MsgBox("Tarnwick could not open \"" + (shownAs.empty() ? path : shownAs) + "\": " + why
                             + ". It starts with the drives alone.",
                         MsgButtons::OkOnly, "Tarnwick");
    };
    if (!State.FileSys) {
        refuse("there is no file system to browse");
        return;
    }
    WindowsPath parsed;
    try {
        parsed = ParseWindowsPath(path);
    } catch (const PlatformError&) {
        refuse("that is not a path");
        return;
    }
    const std::string folder = parsed.Text();
    bool isFolder = false;
    bool isFile = false;
    try {
        isFolder = State.FileSys->FolderExists(folder);
        isFile = !isFolder && State.FileSys->FileExists(folder);
    } catch (const std::exception&) {
    }
    if (!isFolder) {
        // A loop of links is named as the system names it, not as a folder missing.
        bool loop = false;
        try {
            struct stat info {};
            loop = !isFile && stat(State.FileSys->LocalPath(folder).c_str(), &info) != 0 && errno == ELOOP;
        } catch (const std::exception&) {
        }
        refuse(isFile ? "it is a file, not a folder" : loop ? std::strerror(ELOOP) : "there is no such folder");
        return;
    }

    // Each folder on the way is clicked as the user would, so the tree, the
    // list and the folder commands stand as after those clicks.
    std::string key(1, parsed.Drive);
    key += ':';
    TreeNode* node = Tree.Nodes.Find(key);
    for (std::size_t depth = 0;; ++depth) {
        if (!node) {
            refuse("the folder is not shown in the tree");
            break;
        }
        const unsigned rebuilds = m_folders.Rebuilds();
        Tree_NodeClick(node);
        if (m_folders.Rebuilds() != rebuilds + 1 || depth == parsed.Names.size())
            break;
        key += '\\';
        key += parsed.Names[depth];
        node = Tree.Nodes.Find(key);
    }
    // Nothing was clicked by the user: the next click on the folder opens it
    // afresh rather than starting a rename.
    State.EditArmed = 0;
}

} // namespace tarnwick
