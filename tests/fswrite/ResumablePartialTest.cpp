#include "tests/fswrite/WriteFixture.h"

#include <unistd.h>

#include <cstring>
#include <memory>

namespace tarnwick::test {
namespace {

class ResumablePartialTest : public AreaTest {
protected:
    static void WriteText(BinaryFile& file, std::uint64_t position, const std::string& text)
    {
        file.Write(position, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    // Leaves a resumable partial copy of "copy.txt" holding `text`; gives its name.
    std::string LeavePartial(const std::string& text)
    {
        auto output = m_fs.OpenBinary(Win("dst/copy.txt"), BinaryAccess::ReplaceResumable);
        const std::string name = output->PartialName();
        WriteText(*output, 1, text);
        output->KeepPartial();
        output.reset();
        return name;
    }
};

// A resumable copy has a name beside its destination from the start; kept,
// it stays there (and nothing shows under the destination's name); taken up
// again it goes on, and closed it becomes the destination, leaving no
// partial copy.
TEST_F(ResumablePartialTest, AKeptPartialCopyIsTakenUpAgainAndPutInPlace)
{
    m_tree.CreateDir(OnDrive("dst"));
    m_tree.CreateFile(OnDrive("dst/copy.txt"), "the old file");
    const Snapshot before = Take();
    const std::string name = LeavePartial("first half, ");
    ASSERT_EQ(name.rfind(".tarnwick-", 0), 0u) << name;
    EXPECT_EQ(Changes(before, Take()), (std::vector<std::string>{OnDrive("dst/" + name)}));
    EXPECT_EQ(m_tree.ReadFile(OnDrive("dst/copy.txt")), "the old file");

    auto output = m_fs.ResumeReplace(Win("dst/copy.txt"), name);
    EXPECT_EQ(output->Length(), 12u);
    WriteText(*output, 13, "second half");
    output->Close();
    EXPECT_EQ(m_tree.ReadFile(OnDrive("dst/copy.txt")), "first half, second half");
    const std::vector<std::string> changed = Changes(before, Take());
    EXPECT_EQ(changed, (std::vector<std::string>{OnDrive("dst/copy.txt")}));

    // Dropped without KeepPartial, a resumable copy goes like any other.
    const Snapshot after = Take();
    {
        auto dropped = m_fs.OpenBinary(Win("dst/copy.txt"), BinaryAccess::ReplaceResumable);
        WriteText(*dropped, 1, "dropped");
    }
    EXPECT_EQ(Take(), after);
}

// The name of a partial copy comes from a file the user's state folder
// holds: only a name the service gives, naming a regular file of this user's
// with one name, is taken up or removed. Anything else is refused (53) and
// left alone, inside the drive and out of it.
TEST_F(ResumablePartialTest, OnlyAPartialCopyTheServiceMadeIsTakenUpOrRemoved)
{
    m_tree.CreateDir(OnDrive("dst"));
    m_tree.CreateFile("outside/secret.txt", "not yours");
    m_tree.CreateFile(OnDrive("dst/plain.txt"), "a user's file");
    const std::string link = ".tarnwick-00000000000000aa.tmp";
    const std::string hardLink = ".tarnwick-00000000000000bb.tmp";
    const std::string folder = ".tarnwick-00000000000000cc.tmp";
    m_tree.CreateLink(OnDrive("dst/" + link), m_tree.Disk("outside/secret.txt"));
    ASSERT_EQ(::link(m_tree.Disk("outside/secret.txt").c_str(), m_tree.Disk(OnDrive("dst/" + hardLink)).c_str()), 0);
    m_tree.CreateDir(OnDrive("dst/" + folder));
    const Snapshot before = Take();
    const char* names[] = {
        "plain.txt", "../plain.txt", "..", "", "/etc/passwd", ".tarnwick-.tmp", ".tarnwick-00000000000000AA.tmp",
        ".tarnwick-00000000000000aa.tmp/x", link.c_str(), hardLink.c_str(), folder.c_str(),
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorOf([&] { m_fs.ResumeReplace(Win("dst/copy.txt"), name); }), 53);
        m_fs.DiscardPartial(Win("dst/copy.txt"), name);
        EXPECT_EQ(Take(), before);
    }
}

} // namespace
} // namespace tarnwick::test
