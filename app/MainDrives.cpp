// The main window's drive roots, read where the drives are: the drive table
// on a thread of its own, each drive's root on its drive's thread, so that
// the window's thread never waits for a disk. A volume mounted adds its
// root, one unmounted takes its root away, and a drive that becomes ready
// loses its "(Not Ready)", each as its answer comes.
#include "app/Main.h"

#include "toolkit/ModalState.h"

#include <map>
#include <stdexcept>

namespace tarnwick {

namespace {

// How long a root's reading waits, on its drive's thread, for its volume to
// be identified (a share far away answers slowly) before it says not ready.
constexpr std::chrono::seconds VolumeAwaited{5};

bool ShowsNotReady(const std::string& text)
{
    static const std::string notReady = " (Not Ready)";
    return text.size() >= notReady.size() && text.compare(text.size() - notReady.size(), notReady.size(), notReady) == 0;
}

} // namespace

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

bool Main::DriveLetters(FileSystemService& service, std::vector<std::string>& letters)
{
    letters.clear();
    std::vector<std::shared_ptr<Drive>> drives;
    try {
        drives = service.Drives();
    } catch (const std::exception&) {
        return false;
    }
    for (const auto& drive : drives) {
        try {
            letters.push_back(drive->DriveLetter());
        } catch (const std::exception&) {
        }
    }
    return true;
}

Main::RootFacts Main::ReadRoot(FileSystemService& service, const std::string& letter,
                               const std::function<void(const RootFacts&)>& shown)
{
    RootFacts facts;
    const std::string key = letter + ":";
    // A volume that answers slowly is ready once it has answered: its
    // identification, still under way, is waited for here, where only
    // this drive waits.
    try {
        service.AwaitVolume(key, VolumeAwaited);
    } catch (const std::exception&) {
    }
    std::shared_ptr<Drive> drive;
    try {
        for (auto& each : service.Drives())
            if (each->DriveLetter() == letter)
                drive = std::move(each);
    } catch (const std::exception&) {
    }
    facts.Text = drive ? RootText(*drive, letter, facts.Ready) : letter + ": (Not Ready)";
    try {
        facts.Volume = service.VolumeOf(key + "\\");
    } catch (const std::exception&) {
    }
    // A ready drive with folders shows its expander from the start, so the
    // keyboard opens it as it opens any other folder; its label shows first.
    if (facts.Ready) {
        if (shown) {
            RootFacts early = facts;
            early.FoldersKnown = false;
            shown(early);
        }
        try {
            facts.HasFolders = !service.GetFolder(key + "\\")->SubFolders().empty();
        } catch (const std::exception&) {
        }
    }
    return facts;
}

void Main::AddDriveRoots()
{
    ReadDrives(std::chrono::milliseconds(RootsAwaitedMs), false);
}

void Main::ReadDrives(std::chrono::milliseconds wait, bool mountsChanged)
{
    if (!State.FileSys)
        return;
    // The letters the window refers to are kept before the table is read,
    // so that none of them goes to another volume.
    KeepDriveLetters();
    const unsigned reading = ++m_rootsRead;
    m_mountsChanged = mountsChanged;
    for (auto& [key, ticket] : m_rootAsks)
        m_calls.Drop(ticket);
    m_rootAsks.clear();
    m_calls.Drop(m_tableAsk);
    m_rootsAwaited.SetEnabled(false);
    auto letters = std::make_shared<std::vector<std::string>>();
    // The table has a thread of its own (no drive's letter): reading it may
    // wait a moment for a volume to be identified.
    m_tableAsk = m_calls.Ask(
        "", [letters](FileSystemService& service) {
            if (!DriveLetters(service, *letters))
                throw std::runtime_error("the drives cannot be listed");
        },
        [this, reading, letters](std::exception_ptr failure) {
            if (!failure && reading == m_rootsRead)
                DrivesRead(reading, *letters);
        });
    if (wait <= std::chrono::milliseconds::zero())
        return;
    // At start-up the window shows once its roots have answered, or not
    // answered in time: the table first, then the roots from its answer.
    const DriveCalls::Ticket table = m_tableAsk;
    if (!m_calls.AnswerBy(table, DriveCalls::Clock::now() + wait) || reading != m_rootsRead)
        return;
    const auto until = DriveCalls::Clock::now() + wait;
    const auto asked = m_rootAsks;
    for (const auto& [key, ticket] : asked)
        if (DriveCalls::Waiting(ticket))
            m_calls.AnswerBy(ticket, until);
    RootsAwaited(reading);
}

void Main::DrivesRead(unsigned reading, const std::vector<std::string>& letters)
{
    // A root whose letter went takes what was read from it along.
    std::map<std::string, bool> wanted;
    for (const std::string& letter : letters)
        wanted[letter + ":"] = true;
    const auto last = RememberLastNode();
    std::vector<TreeNode*> gone;
    for (const auto& node : Tree.Nodes)
        if (!node->Parent() && !wanted.count(node->Key()))
            gone.push_back(node.get());
    for (TreeNode* root : gone) {
        const std::string key = root->Key();
        m_rootVolumes.erase(key);
        if (m_mountsChanged)
            ForgetDrive(key);
        Tree.Nodes.Remove(root->Index());
    }
    if (!gone.empty())
        FollowLastNode(last);

    for (const auto& [key, unused] : wanted) {
        // A drive still inside an earlier call is not answering: its root
        // shows so at once, and the retry asks it again once it is free.
        if (m_calls.Stuck(key, std::chrono::seconds(1))) {
            RootFacts stuck;
            stuck.Text = key + " (Not Ready)";
            ShowRoot(key, stuck, m_mountsChanged);
            continue;
        }
        m_rootAsks[key] = AskRoot(
            key, [this, reading] { return reading == m_rootsRead && m_mountsChanged; },
            [this, reading, key] {
                if (reading == m_rootsRead)
                    m_rootAsks.erase(key);
            });
    }
    m_rootsAwaited.SetEnabled(true);
    WatchShown();
}

void Main::RootsAwaited(unsigned reading)
{
    m_rootsAwaited.SetEnabled(false);
    if (reading != m_rootsRead)
        return;
    for (const auto& [key, ticket] : m_rootAsks) {
        if (!DriveCalls::Waiting(ticket))
            continue;
        // The answer still counts when it comes; until then the drive is not ready.
        RootFacts late;
        late.Text = key + " (Not Ready)";
        const TreeNode* root = Tree.Nodes.Find(key);
        if (!root || !ShowsNotReady(root->Text()))
            ShowRoot(key, late, m_mountsChanged);
    }
}

void Main::ForgetDrive(const std::string& key)
{
    if (!m_files.Listed().empty() && m_files.Listed().compare(0, key.size(), key) == 0) {
        m_files.Forget();
        HideButtons();
        State.SelFile.reset();
    }
    if (State.FolderPath.compare(0, key.size(), key) == 0)
        DropFolderCommands();
}

void Main::ShowRoot(const std::string& key, const RootFacts& facts, bool forget)
{
    TreeNode* root = Tree.Nodes.Find(key);
    if (root && root->Parent())
        return;
    const auto seen = m_rootVolumes.find(key);
    const VolumeId before = seen != m_rootVolumes.end() ? seen->second : VolumeId{};
    // The same text is not enough: another volume of the same label may
    // stand at the letter now. The same root still takes its expander once
    // its folders are known, unless it is open.
    if (root && root->Text() == facts.Text && facts.Volume == before) {
        if (facts.FoldersKnown && !root->Child())
            root->SetShowsExpander(facts.HasFolders);
        return;
    }
    if (root && (HoldsNodes() || ModalWindowShown())) {
        // A handler below holds the nodes: the drives are read again shortly.
        if (m_mounts)
            m_mounts->Postpone();
        return;
    }
    const auto last = RememberLastNode();
    if (!root) {
        TreeNode* next = nullptr;
        for (const auto& node : Tree.Nodes)
            if (!node->Parent() && node->Key() > key && (!next || node->Key() < next->Key()))
                next = node.get();
        try {
            root = next ? Tree.Nodes.Add(next, Relationship::Previous, key, facts.Text) : Tree.Nodes.Add(key, facts.Text);
        } catch (const std::exception&) {
            return;
        }
    } else {
        // Another volume or state behind the letter: what was read from it
        // before no longer stands, nor do the folder commands act on it.
        if (forget && !(facts.Volume == before))
            ForgetDrive(key);
        if (root->Index() == State.LastNodeIndex)
            State.EditArmed = 0;
        Tree.Nodes.RemoveChildren(root);
        root->SetText(facts.Text);
        root->SetExpanded(false);
    }
    root->SetShowsExpander(facts.FoldersKnown && facts.HasFolders);
    m_rootVolumes[key] = facts.Volume;
    FollowLastNode(last);
}

void Main::Drives_Changed()
{
    if (!State.FileSys)
        return;
    if (HoldsNodes() || ModalWindowShown()) {
        // A handler below holds the nodes: look again shortly.
        m_mounts->Postpone();
        return;
    }
    ReadDrives(std::chrono::milliseconds::zero(), true);
}

void Main::RootRetry_Timer()
{
    if (!State.FileSys)
        return;
    // The roots alone, found by their keys: the tree's other nodes may be many.
    for (const auto& [key, volume] : m_rootVolumes) {
        const TreeNode* root = Tree.Nodes.Find(key);
        if (!root || root->Parent() || !ShowsNotReady(root->Text()))
            continue;
        const auto asked = m_rootAsks.find(key);
        if (key.size() != 2 || DriveCalls::Waiting(m_rootRetries[key])
            || (asked != m_rootAsks.end() && DriveCalls::Waiting(asked->second))
            || m_calls.Stuck(key, std::chrono::seconds(1)))
            continue;
        m_rootRetries[key] = AskRoot(key, [] { return false; }, {});
    }
}

DriveCalls::Ticket Main::AskRoot(const std::string& key, std::function<bool()> forget, std::function<void()> answered)
{
    auto facts = std::make_shared<RootFacts>();
    const std::string letter = key.substr(0, 1);
    return m_calls.AskPosting(
        key,
        [this, facts, letter, key, forget](FileSystemService& service, const DriveCalls::Post& post) {
            *facts = ReadRoot(service, letter, [&](const RootFacts& early) {
                post([this, key, early, forget] { ShowRoot(key, early, forget()); });
            });
        },
        [this, key, facts, forget, answered = std::move(answered)](std::exception_ptr failure) {
            if (answered)
                answered();
            if (!failure)
                ShowRoot(key, *facts, forget());
        });
}

} // namespace tarnwick
