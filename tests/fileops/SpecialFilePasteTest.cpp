// A pipe, a socket or a device met by an immediate Paste (given as the file,
// or inside a folder) is refused with the one message for a file that
// cannot be copied, and nothing of it appears at the target.
#include "tests/fileops/FileOpsFixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tarnwick::test {
namespace {

using SpecialFilePasteTest = FileOpsTest;

// Makes a special file of `kind` at `path`; false when the machine will not.
bool MakeSpecial(const std::string& kind, const std::string& path, int& keep)
{
    if (kind == "pipe")
        return mkfifo(path.c_str(), 0644) == 0;
    if (kind == "device")
        return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; // as /dev/null
    keep = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (keep < 0 || path.size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    return bind(keep, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TEST_F(SpecialFilePasteTest, APipeASocketOrADeviceIsRefusedWithOneMessage)
{
    for (const char* kind : {"pipe", "socket", "device"}) {
        for (const bool inFolder : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (inFolder ? " inside a folder" : " on its own"));
            std::filesystem::remove_all(files.Disk("Src"));
            std::filesystem::remove_all(files.Disk("Dst"));
            files.CreateFile("Src/plain.txt", "plain");
            files.CreateDir("Dst");
            int socketFd = -1;
            if (!MakeSpecial(kind, files.Disk("Src/special"), socketFd)) {
                if (socketFd >= 0)
                    close(socketFd);
                std::printf("no %s here: %s\n", kind, std::strerror(errno));
                continue;
            }
            Start();
            if (inFolder) {
                Open("C:\\Src");
                main->FolCopyBut_Click();
            } else {
                CopyFileOf("C:\\Src", "C:\\Src\\special");
            }
            Open("C:\\Dst");
            desktop.Messages.clear();
            TakeSnapshots();
            main->PasteBut_MouseUp(1, 0);
            FinishJobs(*main);
            ASSERT_EQ(desktop.Messages.size(), 1u);
            EXPECT_EQ(desktop.Messages[0].Prompt,
                      "Tarnwick couldn't paste there. Here's ther error: Cannot copy a pipe, socket or device: "
                      "C:\\Src\\special (75)");
            EXPECT_EQ(desktop.Messages[0].Title, "Couldn't Paste");
            // Nothing of the special file at the target; a folder's other files are copied.
            auto expected = driveBefore;
            if (inFolder) {
                expected["Dst/Src"] = "<folder>";
                expected["Dst/Src/plain.txt"] = "plain";
            }
            EXPECT_EQ(DriveNow(), expected);
            ExpectOutsideUnchanged();
            if (socketFd >= 0)
                close(socketFd);
        }
    }
}

} // namespace
} // namespace tarnwick::test
