// The main window's drive letters bound to volumes: what the user saw on a
// drive is what the commands act on, or nothing at all when the volume went
// away or another took its letter meanwhile.
#include "app/Main.h"

#include "common/PlatformError.h"

#include <cctype>

namespace tarnwick {

void Main::KeepDriveLetters()
{
    if (!State.FileSys)
        return;
    std::string letters;
    const auto add = [&letters](const std::string& path) {
        if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
            if (const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
                letters.find(letter) == std::string::npos)
                letters += letter;
    };
    for (const std::string* path : {&State.FolderPath, &State.PasteTarget, &State.ClipItem.Path,
                                    &State.SelFilePath, &State.View.Path})
        add(*path);
    add(m_files.Listed());
    // A queued copy refers to both its ends until it is done.
    for (int i = CopyMan.CurrentJob(); i < CopyMan.JobCount(); ++i) {
        if (const Copy* job = CopyMan.Strip(i)) {
            add(job->Source());
            add(job->Dest());
        }
    }
    // A drive opened in the tree is referred to by its folders' nodes.
    for (const auto& node : Tree.Nodes)
        if (!node->Parent() && node->Child() && !node->Child()->Key().empty())
            add(node->Key());
    try {
        State.FileSys->KeepLetters(letters);
    } catch (const std::exception&) {
    }
}

void Main::CheckSameVolume(FileSystemService& service, const std::string& path, const VolumeId& volume)
{
    if (!volume.Known() || path.size() < 2)
        return;
    VolumeId now;
    try {
        now = service.VolumeOf(path.substr(0, 2) + "\\");
    } catch (const std::exception&) {
    }
    if (!(now == volume)) {
        std::string shown = path;
        while (shown.size() > 3 && shown.back() == '\\')
            shown.pop_back();
        throw PlatformError(PathNotFound, ErrorDescription(PathNotFound) + ": " + shown);
    }
}

} // namespace tarnwick
