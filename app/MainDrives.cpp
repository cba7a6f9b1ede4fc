// Drives that come and go while the program runs: a volume mounted adds its
// root, one unmounted takes its root away, and a drive that becomes ready
// loses its "(Not Ready)".
#include "app/Main.h"

#include "toolkit/ModalState.h"

#include <map>

namespace tarnwick {

void Main::Drives_Changed()
{
    if (!State.FileSys)
        return;
    if (HoldsNodes() || ModalWindowShown()) {
        // A handler below holds the nodes: look again shortly.
        m_mounts->Postpone();
        return;
    }
    // The texts the roots should have, by key, in drive-letter order, and
    // the volumes behind them.
    struct Shown {
        std::string Text;
        bool Ready = false;
        VolumeId Volume;
        bool HasFolders = false;
    };
    std::map<std::string, Shown> wanted;
    KeepDriveLetters();
    std::vector<std::string> letters;
    if (!DriveLetters(letters))
        return;
    const auto facts = ReadRoots(letters);
    for (const std::string& letter : letters) {
        const auto found = facts.find(letter + ":");
        if (found != facts.end())
            wanted[letter + ":"] = {found->second.Text, found->second.Ready, found->second.Volume, found->second.HasFolders};
        else
            wanted[letter + ":"] = {letter + ": (Not Ready)", false, {}, false};
    }

    const auto last = RememberLastNode();
    std::vector<TreeNode*> roots;
    for (const auto& node : Tree.Nodes)
        if (!node->Parent())
            roots.push_back(node.get());
    for (TreeNode* root : roots) {
        const auto found = wanted.find(root->Key());
        const auto seen = m_rootVolumes.find(root->Key());
        const VolumeId before = seen != m_rootVolumes.end() ? seen->second : VolumeId{};
        // The same text is not enough: another volume of the same label may
        // stand at the letter now.
        if (found != wanted.end() && found->second.Text == root->Text() && found->second.Volume == before)
            continue;
        m_rootVolumes.erase(root->Key());
        // A drive gone, or another volume or state behind its letter: what
        // was read from it before no longer stands.
        if (!m_files.Listed().empty() && m_files.Listed().compare(0, root->Key().size(), root->Key()) == 0) {
            m_files.Forget();
            HideButtons();
            State.SelFile.reset();
        }
        // Nor do the folder commands act on a folder of that drive any more.
        if (State.FolderPath.compare(0, root->Key().size(), root->Key()) == 0) {
            DropFolderCommands();
        }
        if (found == wanted.end()) {
            Tree.Nodes.Remove(root->Index());
            continue;
        }
        if (root->Index() == State.LastNodeIndex)
            State.EditArmed = 0;
        Tree.Nodes.RemoveChildren(root);
        root->SetText(found->second.Text);
        root->SetExpanded(false);
        root->SetShowsExpander(found->second.HasFolders);
        m_rootVolumes[root->Key()] = found->second.Volume;
    }
    for (const auto& [key, shown] : wanted) {
        if (Tree.Nodes.Find(key))
            continue;
        TreeNode* before = nullptr;
        for (const auto& node : Tree.Nodes)
            if (!node->Parent() && node->Key() > key && (!before || node->Key() < before->Key()))
                before = node.get();
        try {
            TreeNode* root = before ? Tree.Nodes.Add(before, Relationship::Previous, key, shown.Text)
                                    : Tree.Nodes.Add(key, shown.Text);
            root->SetShowsExpander(shown.HasFolders);
            m_rootVolumes[key] = shown.Volume;
        } catch (const std::exception&) {
        }
    }
    FollowLastNode(last);
    WatchShown();
}

void Main::RootRetry_Timer()
{
    if (!State.FileSys)
        return;
    const std::string notReady = " (Not Ready)";
    // The roots alone, found by their keys: the tree's other nodes may be many.
    for (const auto& [key, volume] : m_rootVolumes) {
        const TreeNode* root = Tree.Nodes.Find(key);
        if (!root || root->Parent())
            continue;
        const std::string& text = root->Text();
        if (text.size() < notReady.size()
            || text.compare(text.size() - notReady.size(), notReady.size(), notReady) != 0)
            continue;
        if (key.size() != 2 || DriveCalls::Waiting(m_rootRetries[key])
            || m_calls.Stuck(key, std::chrono::seconds(1)))
            continue;
        auto facts = std::make_shared<RootFacts>();
        const std::string letter = key.substr(0, 1);
        m_rootRetries[key] = m_calls.Ask(
            key, [facts, letter](FileSystemService& service) { *facts = ReadRoot(service, letter); },
            [this, key, facts](std::exception_ptr failure) {
                if (!failure)
                    LateRoot(key, *facts);
            });
    }
}

} // namespace tarnwick
