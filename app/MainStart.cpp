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
    const std::string named = shownAs.empty() ? path : shownAs;
    const auto refuse = [this, named](const std::string& why) {
        m_desktop.MsgBox("Tarnwick could not open \"" + named + "\": " + why + ". It starts with the drives alone.",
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
    // Whether it is a folder is asked of its drive's thread: a drive that
    // does not answer leaves the window with the drives alone meanwhile.
    struct Kind {
        bool IsFolder = false;
        bool IsFile = false;
        bool Loop = false;
    };
    auto kind = std::make_shared<Kind>();
    m_calls.Ask(
        folder,
        [kind, folder](FileSystemService& service) {
            try {
                kind->IsFolder = service.FolderExists(folder);
                kind->IsFile = !kind->IsFolder && service.FileExists(folder);
            } catch (const std::exception&) {
            }
            if (!kind->IsFolder && !kind->IsFile) {
                // A loop of links is named as the system names it, not as a folder missing.
                try {
                    struct stat info {};
                    kind->Loop = stat(service.LocalPath(folder).c_str(), &info) != 0 && errno == ELOOP;
                } catch (const std::exception&) {
                }
            }
        },
        [this, kind, parsed, refuse](std::exception_ptr) {
            if (!kind->IsFolder) {
                refuse(kind->IsFile ? "it is a file, not a folder"
                                    : kind->Loop ? std::strerror(ELOOP) : "there is no such folder");
                return;
            }
            // Each folder on the way is clicked as the user would, so the
            // tree, the list and the folder commands stand as after those clicks.
            OpenFrom(std::string(1, parsed.Drive) + ":", 0, parsed.Names, refuse);
        });
}

void Main::OpenFrom(std::string key, std::size_t depth, std::vector<std::string> names,
                    std::function<void(const std::string&)> refuse)
{
    TreeNode* node = Tree.Nodes.Find(key);
    if (!node) {
        refuse("the folder is not shown in the tree");
        State.EditArmed = 0;
        return;
    }
    Tree.SetSelectedItem(node);
    const std::weak_ptr<const void> life = node->Life();
    Expand(node, [this, node, life, key, depth, names, refuse]() mutable {
        node->SetExpanded(true);
        State.LastNodeIndex = node->Index();
        m_folders.Clicked(*node);
        // Nothing was clicked by the user: the next click on the folder opens
        // it afresh rather than starting a rename.
        State.EditArmed = 0;
        if (depth == names.size())
            return;
        key += '\\';
        key += names[depth];
        OpenFrom(key, depth + 1, std::move(names), refuse);
    });
}

} // namespace tarnwick
