#include "copyqueue/QueueState.h"
#include "tests/copyqueue/QueueFixture.h"
#include "tests/copyqueue/SlowService.h"

#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

// What a copy keeps of a file besides its bytes.
struct Identity {
    mode_t Mode = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
    std::int64_t ModifiedNs = 0;
    std::map<std::string, std::string> Attributes;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path)
{
    Identity identity;
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    identity.Mode = info.st_mode & 07777;
    identity.Owner = info.st_uid;
    identity.Group = info.st_gid;
    identity.ModifiedNs = info.st_mtim.tv_sec * 1000000000ll + info.st_mtim.tv_nsec;
    char names[4096];
    const ssize_t length = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; length > 0 && at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = lgetxattr(path.c_str(), names + at, value, sizeof value);
        if (size >= 0)
            identity.Attributes[names + at] = std::string(value, static_cast<std::size_t>(size));
    }
    return identity;
}

// An access list giving the user 1000 read access besides the owner.
std::string AccessList()
{
    std::string acl;
    const auto add32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        add32(id);
    };
    add32(2);
    entry(0x01, 6, 0xFFFFFFFF); // the owner
    entry(0x02, 4, 1000);       // user 1000
    entry(0x04, 4, 0xFFFFFFFF); // the group
    entry(0x10, 4, 0xFFFFFFFF); // the mask
    entry(0x20, 0, 0xFFFFFFFF); // others
    return acl;
}

class KeptIdentityTest : public QueueTest {
protected:
    // Queues the copy of `source` into C:\dst on `factory` and serves the queue.
    void RunCopy(const std::string& name, FileSystemFactory factory = {})
    {
        CopyMan man(factory ? factory : Factory(), m_desktop);
        man.JobTimer.SetEnabled(false);
        man.CopyJob("C:\\src\\" + name, "C:\\dst", 0);
        Tick(man);
        EXPECT_EQ(man.StatusOf(0), 2);
    }
};

// A queued copy keeps what an immediate paste keeps: a private file stays
// private, a set-user-ID or set-group-ID file keeps its bits, root keeps
// the owner, and the times, extended attributes and access lists go with
// it, onto a new name and over a file that was there (whose own identity
// goes with its content).
TEST_F(KeptIdentityTest, AQueuedCopyKeepsModeOwnerTimesAttributesAndAccessLists)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "owners are kept only for root";
    const struct {
        const char* what;
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool accessList;
        bool over; // over a file that was there
    } cases[] = {
        {"private, owned by nobody", 0600, 65534, 65534, false, false},
        {"no permissions at all", 0000, 0, 0, false, false},
        {"set-user-ID", 04755, 65534, 0, false, false},
        {"set-group-ID", 02755, 0, 65534, false, false},
        {"with an access list", 0640, 0, 0, true, false},
        {"private, over a file that was there", 0600, 65534, 65534, false, true},
        {"with an access list, over a file that was there", 0640, 0, 0, true, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove(m_tree.Disk("drive/dst/f.bin"));
        const std::string source = m_tree.CreateFile("drive/src/f.bin", Pattern(20 * Block + 3, 2));
        if (each.over) {
            const std::string old = m_tree.CreateFile("drive/dst/f.bin", "the old one");
            chmod(old.c_str(), 0644);
            setxattr(old.c_str(), "user.old", "old", 3, 0);
        }
        ASSERT_EQ(setxattr(source.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
        if (each.accessList) {
            const std::string acl = AccessList();
            ASSERT_EQ(setxattr(source.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
                << std::strerror(errno);
        }
        ASSERT_EQ(chown(source.c_str(), each.owner, each.group), 0);
        ASSERT_EQ(chmod(source.c_str(), each.mode), 0);
        const struct timespec times[2] = {{1000000000, 5}, {1000000000, 123456789}};
        ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
        const Identity wanted = IdentityOf(source);
        auto before = Snapshot();

        RunCopy("f.bin");
        EXPECT_TRUE(m_desktop.Messages.empty()) << (m_desktop.Messages.empty() ? "" : m_desktop.Messages[0]);
        m_desktop.Messages.clear();
        EXPECT_TRUE(IdentityOf(m_tree.Disk("drive/dst/f.bin")) == wanted);
        EXPECT_EQ(IdentityOf(m_tree.Disk("drive/dst/f.bin")).Mode, each.mode);
        before["drive/dst/f.bin"] = Pattern(20 * Block + 3, 2);
        EXPECT_TRUE(Snapshot() == before) << "nothing else changed";
        chmod(source.c_str(), 0644);
    }
}

// A source that grows or shrinks while it is copied fails the job with a
// message that names it and says it changed; its copy goes as a failed
// copy's does, and a file that was there stays as it was.
TEST_F(KeptIdentityTest, ASourceThatChangesWhileItIsCopiedFailsTheJob)
{
    const struct {
        const char* what;
        std::uintmax_t resizeTo;
        bool over;
    } cases[] = {
        {"grown", 400 * Block, false},
        {"shrunk", 50 * Block, false},
        {"grown, over a file that was there", 400 * Block, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove(m_tree.Disk("drive/dst/f.bin"));
        const std::string source = m_tree.CreateFile("drive/src/f.bin", Pattern(300 * Block, 3));
        if (each.over)
            m_tree.CreateFile("drive/dst/f.bin", "the old one");
        m_desktop.Messages.clear();
        CopyMan man(SlowService::Factory(Factory(), 2.0 * 1024 * 1024), m_desktop);
        man.JobTimer.SetEnabled(false);
        man.CopyJob("C:\\src\\f.bin", "C:\\dst", 0);
        Copy& job = *man.Strip(0);
        bool changed = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!changed && job.Status() == 1 && job.CopyPos() > 20 * Block) {
                changed = true;
                std::filesystem::resize_file(source, each.resizeTo);
            }
        });
        watch.start();
        std::map<std::string, std::string> before;
        Tick(man);
        ASSERT_TRUE(changed) << "the copy ended before the source could change";
        EXPECT_EQ(man.StatusOf(0), 2);
        ASSERT_EQ(m_desktop.Messages.size(), 1u);
        EXPECT_NE(m_desktop.Messages[0].find("C:\\src\\f.bin changed while it was copied"), std::string::npos)
            << m_desktop.Messages[0];
        auto expected = SnapshotOf(m_tree.Root());
        std::string grown = Pattern(300 * Block, 3);
        grown.resize(static_cast<std::size_t>(each.resizeTo), '\0');
        EXPECT_EQ(m_tree.ReadFile("drive/src/f.bin").size(), each.resizeTo);
        if (each.over)
            EXPECT_EQ(m_tree.ReadFile("drive/dst/f.bin"), "the old one");
        else
            EXPECT_FALSE(std::filesystem::exists(m_tree.Disk("drive/dst/f.bin")));
        for (const auto& [name, contents] : expected)
            EXPECT_EQ(name.find("/.tarnwick-"), std::string::npos) << "no partial copy left: " << name;
    }
}

// A pipe, a socket: the job fails with the one message for them, and
// nothing is made.
TEST_F(KeptIdentityTest, APipeOrASocketIsNotCopied)
{
    ASSERT_EQ(mkfifo(m_tree.Disk("drive/src/pipe").c_str(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = m_tree.Disk("drive/src/sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"pipe", "sock"}) {
        SCOPED_TRACE(name);
        m_desktop.Messages.clear();
        // The snapshot leaves the source folder out: reading a pipe would wait.
        const auto dest = SnapshotOf(m_tree.Disk("drive/dst"));
        const auto outside = SnapshotOf(m_tree.Disk("outside"));
        RunCopy(name);
        ASSERT_EQ(m_desktop.Messages.size(), 1u);
        EXPECT_NE(m_desktop.Messages[0].find(SpecialFileError().Description()), std::string::npos)
            << m_desktop.Messages[0];
        EXPECT_TRUE(SnapshotOf(m_tree.Disk("drive/dst")) == dest);
        EXPECT_TRUE(SnapshotOf(m_tree.Disk("outside")) == outside);
    }
    close(sock);
}

// A job saved by a run that ended comes back bound to the volumes it was
// queued for: when another volume has taken its destination's (or its
// source's) drive letter, it fails as for a path that is not there and
// writes nothing onto either volume.
TEST_F(KeptIdentityTest, ARestoredJobNeverWritesOntoAnotherVolumeUnderItsLetter)
{
    m_tree.CreateFile("drive/src/f.bin", Pattern(30 * Block, 4));
    m_tree.CreateDir("volA/dst");
    m_tree.CreateDir("volB/dst");
    m_tree.CreateFile("volB/src/f.bin", "another volume's file");
    TempTree state;
    const struct {
        const char* what;
        const char* sourceLater; // the folder D: stands for at the restart
        const char* destLater;   // the folder E: stands for at the restart
        bool fails;
    } cases[] = {
        {"both volumes where they were", "drive", "volA", false},
        {"another volume at the destination's letter", "drive", "volB", true},
        {"another volume at the source's letter", "volB", "volA", true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove(m_tree.Disk("volA/dst/f.bin"));
        auto roots = std::make_shared<std::pair<std::string, std::string>>(m_tree.Disk("drive"), m_tree.Disk("volA"));
        const auto factory = LocalFileSystem::Factory([roots] {
            DriveEntry source;
            source.Letter = 'D';
            source.Root = roots->first;
            DriveEntry dest;
            dest.Letter = 'E';
            dest.Root = roots->second;
            return DriveTable{source, dest};
        });
        {
            CopyMan first(factory, m_desktop, state.Disk("tarnwick"));
            first.JobTimer.SetEnabled(false);
            first.Show();
            first.CopyJob("D:\\src\\f.bin", "E:\\dst", 0);
            first.Strip(0)->Pause(true);
        } // the program ends with the job waiting
        roots->first = m_tree.Disk(each.sourceLater);
        roots->second = m_tree.Disk(each.destLater);
        m_desktop.Messages.clear();
        const auto before = Snapshot();

        CopyMan next(factory, m_desktop, state.Disk("tarnwick"));
        next.JobTimer.SetEnabled(false);
        next.Show();
        ASSERT_EQ(next.JobCount(), 1);
        next.Strip(0)->Pause(false);
        Tick(next);
        EXPECT_EQ(next.StatusOf(0), 2);
        if (each.fails) {
            ASSERT_EQ(m_desktop.Messages.size(), 1u);
            EXPECT_NE(m_desktop.Messages[0].find("Path not found (76)"), std::string::npos) << m_desktop.Messages[0];
            EXPECT_TRUE(Snapshot() == before) << "nothing written on any volume";
        } else {
            EXPECT_TRUE(m_desktop.Messages.empty());
            EXPECT_EQ(m_tree.ReadFile("volA/dst/f.bin"), Pattern(30 * Block, 4));
        }
    }
}

} // namespace
} // namespace tarnwick::test
