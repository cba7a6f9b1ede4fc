/*
 * Test support for browsing: a file system service that forwards each call to the local one,
 * except that listing a folder whose path is in a set throws PermissionDenied. The set is checked
 * each time a folder is wrapped, and wrapping reaches subfolders through Passing, so a locked
 * folder can sit at any depth. BrowsingTest::Start builds the main window on that service; Node,
 * Open, Item and Children then look into its tree and list, and all need `main` set first.
 */
#include "tests/browsing/BrowsingFixture.h"

#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TreeWalk.h"

#include <filesystem>
#include <fstream>

namespace tarnwick::test {

namespace {

// A folder that stands for one the user may not read: its listings fail.
class LockedFolder final : public Folder {
public:
    // Path, name, rename and StillThere pass through, so the tree can still show and key this
    // folder; only its listings fail.
    explicit LockedFolder(std::shared_ptr<Folder> inner) : m_inner(std::move(inner)) {}
    std::string Path() const override { return m_inner->Path(); }
    std::string Name() const override { return m_inner->Name(); }
    void SetName(const std::string& newName) override { m_inner->SetName(newName); }
    std::vector<std::shared_ptr<Folder>> SubFolders() const override { throw PlatformError(PermissionDenied); }
    std::vector<std::shared_ptr<File>> Files() const override { throw PlatformError(PermissionDenied); }
    bool StillThere() const override { return m_inner->StillThere(); }

private:
    std::shared_ptr<Folder> m_inner;
};

// The local service, with the folders of `locked` unreadable.
class LockingService final : public FileSystemService {
public:
    // m_locked is a reference to the fixture's set, so the set must outlive the service, and a
    // path added after Start is locked from the next Wrap on.
    LockingService(DriveSource drives, const std::set<std::string>& locked) : m_inner(drives), m_locked(locked) {}

    // The match is on the exact text Path returns: with Unreadable {"C:\Docs\A"},
    // GetFolder("C:\Docs") gives a Passing folder whose SubFolders turns "C:\Docs\A" into a
    // LockedFolder.
    std::shared_ptr<Folder> Wrap(std::shared_ptr<Folder> folder) const
    {
        if (m_locked.count(folder->Path()))
            return std::make_shared<LockedFolder>(std::move(folder));
        return std::make_shared<Passing>(std::move(folder), *this);
    }

    // A readable folder whose subfolders may still be locked.
    class Passing final : public Folder {
    public:
        Passing(std::shared_ptr<Folder> inner, const LockingService& service) : m_inner(std::move(inner)), m_service(service) {}
        std::string Path() const override { return m_inner->Path(); }
        std::string Name() const override { return m_inner->Name(); }
        void SetName(const std::string& newName) override { m_inner->SetName(newName); }
        // Each subfolder is wrapped again, so the check reaches every level; Files needs no
        // wrapping, as a file has no listing to lock.
        std::vector<std::shared_ptr<Folder>> SubFolders() const override
        {
            auto folders = m_inner->SubFolders();
            for (auto& folder : folders)
                folder = m_service.Wrap(folder);
            return folders;
        }
        std::vector<std::shared_ptr<File>> Files() const override { return m_inner->Files(); }
        bool StillThere() const override { return m_inner->StillThere(); }

    private:
        std::shared_ptr<Folder> m_inner;
        // A reference to the service, so a Passing folder must not outlive the LockingService that
        // made it.
        const LockingService& m_service;
    };

    std::vector<std::shared_ptr<Drive>> Drives() override { return m_inner.Drives(); }
    std::shared_ptr<Drive> GetDrive(const std::string& drive) override { return m_inner.GetDrive(drive); }
    // Only GetFolder and the listings of Passing folders wrap; a folder returned by CreateFolder
    // comes from the local service as it is and is never locked.
    std::shared_ptr<Folder> GetFolder(const std::string& path) override { return Wrap(m_inner.GetFolder(path)); }
    std::shared_ptr<File> GetFile(const std::string& path) override { return m_inner.GetFile(path); }
    bool FileExists(const std::string& path) override { return m_inner.FileExists(path); }
    bool FolderExists(const std::string& path) override { return m_inner.FolderExists(path); }
    void CopyFile(const std::string& s, const std::string& d, bool o) override { m_inner.CopyFile(s, d, o); }
    void CopyFolder(const std::string& s, const std::string& d, bool o) override { m_inner.CopyFolder(s, d, o); }
    void DeleteFile(const std::string& path, bool force) override { m_inner.DeleteFile(path, force); }
    void DeleteFolder(const std::string& path, bool force) override { m_inner.DeleteFolder(path, force); }
    std::shared_ptr<Folder> CreateFolder(const std::string& path) override { return m_inner.CreateFolder(path); }
    std::unique_ptr<BinaryFile> OpenBinary(const std::string& path, BinaryAccess access) override
    {
        return m_inner.OpenBinary(path, access);
    }
    std::unique_ptr<TextInput> OpenTextInput(const std::string& path) override { return m_inner.OpenTextInput(path); }
    std::unique_ptr<TextOutput> OpenTextOutput(const std::string& path) override
    {
        return m_inner.OpenTextOutput(path);
    }
    std::string LocalPath(const std::string& path) override { return m_inner.LocalPath(path); }
    VolumeId VolumeOf(const std::string& path) override { return m_inner.VolumeOf(path); }
    void BindVolume(const std::string& path, const VolumeId& volume) override { m_inner.BindVolume(path, volume); }
    void KeepLetters(const std::string& letters) override { m_inner.KeepLetters(letters); }
    void LimitReplacing(const std::vector<std::string>& paths) override { m_inner.LimitReplacing(paths); }
    FileIdentities IdentitiesOf(const std::vector<std::string>& paths) override { return m_inner.IdentitiesOf(paths); }
    void LimitReplacing(const FileIdentities& files) override { m_inner.LimitReplacing(files); }

private:
    LocalFileSystem m_inner;
    const std::set<std::string>& m_locked;
};

} // namespace

// Creating the file with an ofstream and then setting its length with resize_file; resize_file
// throws when the file could not be made.
void MakeSparseFile(const std::string& diskPath, std::uint64_t size)
{
    { std::ofstream create(diskPath, std::ios::binary); }
    std::filesystem::resize_file(diskPath, size);
}

void BrowsingTest::SetUp()
{
    EnsureQtApplication();
}

std::unique_ptr<Main> BrowsingTest::Start()
{
    // The drive table is read once here and copied into the factory, so drives added to `files`
    // after Start are not seen.
    const DriveTable drives = files.Drives();
    auto started = std::make_unique<Main>(
        [this, drives]() -> std::unique_ptr<FileSystemService> {
            // The factory makes a new LockingService each time Main calls it, each on the same
            // drives and the same Unreadable set.
            return std::make_unique<LockingService>([drives] { return drives; }, Unreadable);
        },
        desktop);
    return started;
}

TreeNode* BrowsingTest::Node(const std::string& key)
{
    // Dereferences `main`, so a test must have stored the result of Start there first.
    return NodeOf(*main, key);
}

TreeNode* BrowsingTest::Open(const std::string& path)
{
    return OpenInTree(*main, path);
}

ListItem* BrowsingTest::Item(const std::string& key)
{
    ListItem* item = main->FileList.ListItems.Find(key);
    // EXPECT_NE records the missing key but lets the test go on, so the caller still receives
    // null.
    EXPECT_NE(item, nullptr) << key;
    return item;
}

std::vector<std::string> BrowsingTest::Children(TreeNode* node)
{
    std::vector<std::string> children;
    // Walks the first child and then its siblings in tree order; each entry reads
    // "key|text|count", where count is that child's own number of children.
    for (TreeNode* child = node->Child(); child; child = child->Next())
        children.push_back(child->Key() + "|" + child->Text() + "|" + std::to_string(child->Children()));
    return children;
}

} // namespace tarnwick::test
