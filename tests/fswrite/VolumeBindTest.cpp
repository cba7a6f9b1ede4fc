#include "tests/fswrite/WriteFixture.h"

#include <memory>

namespace tarnwick::test {
namespace {

// A service bound to the volume a drive stood for acts on that volume or on
// nothing: once the volume went away or another stands at its letter, every
// operation on the drive fails with 76 naming its path, and nothing on the
// other volume changes. The volume is replaced by pointing the letter at
// another folder (the drive table's fake) or by mounting another file
// system at the same place, in the test's own mount namespace.
class VolumeBindTest : public AreaTest, public ::testing::WithParamInterface<bool> {
protected:
    bool RealMount() const { return GetParam(); }

    // D: on the first volume; false when the test cannot mount.
    bool StartOnFirst()
    {
        if (RealMount()) {
            m_mount = std::make_unique<ScratchMount>(m_tree.Disk("place"), "tmpfs", "size=1m");
            if (!m_mount->Mounted()) {
                m_why = m_mount->Why();
                return false;
            }
            AddDriveD("place");
            Fill("place");
        } else {
            AddDriveD("one");
            Fill("one");
            Fill("two");
        }
        return true;
    }

    void Fill(const std::string& root)
    {
        m_tree.CreateFile(root + "/photos/p.jpg", "photo of " + root);
        m_tree.CreateFile(root + "/photos/deep/q.jpg", "deeper, of " + root);
        m_tree.CreateDir(root + "/into");
    }

    void ReplaceVolume()
    {
        if (RealMount()) {
            m_mount.reset();
            m_mount = std::make_unique<ScratchMount>(m_tree.Disk("place"), "tmpfs", "size=1m");
            ASSERT_TRUE(m_mount->Mounted()) << m_mount->Why();
            Fill("place");
        } else {
            m_drives.back().Root = m_tree.Disk("two");
        }
    }

    std::unique_ptr<ScratchMount> m_mount;
    std::string m_why;
};

TEST_P(VolumeBindTest, EveryOperationOnAReplacedVolumeFailsAndTouchesNothing)
{
    m_tree.CreateFile("drive/c.txt", "on C:");
    m_tree.CreateDir("drive/to");
    if (!StartOnFirst())
        GTEST_SKIP() << m_why;
    const VolumeId first = m_fs.VolumeOf("D:\\photos");
    ASSERT_TRUE(first.Known());
    ReplaceVolume();
    EXPECT_FALSE(m_fs.VolumeOf("D:\\") == first);
    const Snapshot before = Take();

    struct Case {
        const char* what;
        std::function<void(FileSystemService&)> action;
        const char* named;
    };
    const Case cases[] = {
        {"a folder's delete", [](FileSystemService& fs) { fs.DeleteFolder("D:\\photos"); }, "D:\\photos"},
        {"a file's delete", [](FileSystemService& fs) { fs.DeleteFile("D:\\photos\\p.jpg"); }, "D:\\photos\\p.jpg"},
        {"a file copied from it", [](FileSystemService& fs) { fs.CopyFile("D:\\photos\\p.jpg", "C:\\to\\"); },
         "D:\\photos\\p.jpg"},
        {"a folder copied from it", [](FileSystemService& fs) { fs.CopyFolder("D:\\photos", "C:\\to\\"); },
         "D:\\photos"},
        {"a file pasted into it", [](FileSystemService& fs) { fs.CopyFile("C:\\c.txt", "D:\\into\\"); }, "D:\\into"},
        {"a folder pasted into it", [](FileSystemService& fs) { fs.CopyFolder("C:\\to", "D:\\into\\"); },
         "D:\\into"},
        {"a folder made in it", [](FileSystemService& fs) { fs.CreateFolder("D:\\into\\new"); }, "D:\\into\\new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A worker's own service, bound to what the user saw.
        LocalFileSystem worker([this] { return m_drives; });
        worker.BindVolume("D:\\", first);
        std::string description;
        EXPECT_EQ(ErrorOf([&] { c.action(worker); }, &description), PathNotFound);
        EXPECT_EQ(description, std::string("Path not found: ") + c.named);
        EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{});
    }

    // Bound to the volume that stands there now, the same service works.
    LocalFileSystem worker([this] { return m_drives; });
    worker.BindVolume("D:\\photos", worker.VolumeOf("D:\\"));
    EXPECT_EQ(ErrorOf([&] { worker.CopyFile("D:\\photos\\p.jpg", "C:\\to\\"); }), 0);
}

// A volume that went away leaves its letter not ready: bound, that fails
// as a missing path too, not as a drive without a disk.
TEST_P(VolumeBindTest, AVolumeGoneFromItsLetterFailsAsAMissingPath)
{
    if (!StartOnFirst())
        GTEST_SKIP() << m_why;
    const VolumeId first = m_fs.VolumeOf("D:\\");
    m_drives.back().Mounted = false;
    LocalFileSystem worker([this] { return m_drives; });
    worker.BindVolume("D:\\", first);
    std::string description;
    EXPECT_EQ(ErrorOf([&] { worker.DeleteFolder("D:\\photos"); }, &description), PathNotFound);
    EXPECT_EQ(description, "Path not found: D:\\photos");
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeBindTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("RealMount") : std::string("TableFake");
                         });

} // namespace
} // namespace tarnwick::test
