// Times the service's CopyFolder, and Copy Folder + Paste through the main
// window (from the Paste on, the tree afresh after it included), against cp -a on two trees on the same disk, taking turns, and
// prints the median of each and their ratios to cp -a: 20,000 small files
// in 500 folders, and a folder holding a 4 GiB sparse file with 1 MiB of
// data, for which it also prints the room each copy takes. Run through
// tree_bench.sh, which gives it a scratch folder; usage: tree_bench
// <scratch folder> [runs].

#include "app/Main.h"
#include "bench/support/BenchSupport.h"
#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"

#include <QApplication>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using tarnwick::bench::Median;

// A desktop that shows nothing: the benchmark never needs a dialog.
class QuietDesktop final : public tarnwick::Desktop {
public:
    tarnwick::MsgResult MsgBox(const std::string& prompt, tarnwick::MsgButtons, const std::string&) override
    {
        std::fprintf(stderr, "message: %s\n", prompt.c_str());
        return tarnwick::MsgResult::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
    void Launch(const std::string&, const std::vector<std::string>&, tarnwick::WindowStyle) override {}
    void Beep() override {}
    void EndProgram() override {}
};

// The main window on drive C: standing for the scratch folder.
class Window {
public:
    explicit Window(const std::string& scratch)
        : m_main(tarnwick::LocalFileSystem::Factory([scratch] {
                     tarnwick::DriveEntry drive;
                     drive.Letter = 'C';
                     drive.Root = scratch;
                     return tarnwick::DriveTable{drive};
                 }),
                 m_desktop)
    {
        m_main.Show();
    }

    // Clicks the folders down to `path` ("C:\\small") as the user would.
    bool Open(const std::string& path)
    {
        m_main.RefreshTree();
        std::string key = "C:";
        std::size_t from = 3;
        for (;;) {
            tarnwick::TreeNode* node = m_main.Tree.Nodes.Find(key);
            if (!node)
                return false;
            m_main.State.EditArmed = 0;
            m_main.Tree_NodeClick(node);
            if (from > path.size())
                return true;
            const std::size_t to = std::min(path.find('\\', from), path.size());
            key += "\\" + path.substr(from, to - from);
            from = to + 1;
        }
    }
    // Copy Folder on `source`, and `target` opened: what the user does
    // before the Paste.
    bool Prepare(const std::string& source, const std::string& target)
    {
        if (!Open(source))
            return false;
        m_main.FolCopyBut_Click();
        return Open(target);
    }
    // The Paste, with the tree afresh after it.
    bool Paste()
    {
        m_main.PasteBut_MouseUp(tarnwick::LeftButton, 0);
        return true;
    }

private:
    QuietDesktop m_desktop;
    tarnwick::Main m_main;
};

std::string WindowsPathOf(const std::string& diskPath)
{
    std::string path = "C:";
    for (char c : diskPath)
        path += c == '/' ? '\\' : c;
    return path;
}

void WriteFile(const std::string& path, const std::string& bytes, std::uint64_t size = 0)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())
        || (size > 0 && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

// 500 folders of 40 files each, 0 to 8 KiB, every file different.
void MakeSmallTree(const std::string& top)
{
    std::mt19937 generator(20000);
    std::string bytes;
    for (int folder = 0; folder < 500; ++folder) {
        const std::string dir = top + "/d" + std::to_string(folder);
        std::filesystem::create_directories(dir);
        for (int file = 0; file < 40; ++file) {
            bytes.resize(generator() % 8193);
            for (char& c : bytes)
                c = static_cast<char>('a' + generator() % 26);
            WriteFile(dir + "/f" + std::to_string(file) + ".txt", bytes);
        }
    }
}

// One 4 GiB file with 16 runs of 64 KiB of data spread over it.
void MakeSparseTree(const std::string& top)
{
    constexpr std::uint64_t Size = std::uint64_t{4} << 30;
    constexpr std::uint64_t Run = 64 << 10;
    std::filesystem::create_directories(top);
    const std::string path = top + "/disk.img";
    WriteFile(path, "", Size);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    std::string bytes(Run, 'x');
    for (int run = 0; run < 16; ++run) {
        const auto offset = static_cast<off_t>(Size / 16 * run + 12345);
        if (pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    close(fd);
}

bool RunCpA(const std::string& from, const std::string& folder)
{
    const std::string target = folder + "/";
    const char* argv[] = {"cp", "-a", from.c_str(), target.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The room the files below `top` take on disk, in bytes.
std::uint64_t Allocated(const std::string& top)
{
    std::uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) == 0)
            bytes += static_cast<std::uint64_t>(info.st_blocks) * 512;
    }
    return bytes;
}

// Times one copy; the copy is measured (`room`), removed and the disk synced
// outside the timing, so every run starts alike.
double TimeTreeCopy(const std::function<bool()>& copy, const std::string& copied, std::uint64_t& room)
{
    const double seconds = tarnwick::bench::TimeCall(copy);
    room = Allocated(copied);
    std::filesystem::remove_all(copied);
    sync();
    return seconds;
}

void Compare(tarnwick::LocalFileSystem& service, Window& window, const std::string& scratch, const std::string& name,
             int runs)
{
    const std::string source = scratch + "/" + name;
    const std::string tarnwickFolder = scratch + "/tarnwick";
    const std::string windowFolder = scratch + "/window";
    const std::string cpFolder = scratch + "/cp";
    std::filesystem::create_directories(tarnwickFolder);
    std::filesystem::create_directories(windowFolder);
    std::filesystem::create_directories(cpFolder);
    const auto copyFolder = [&] {
        try {
            service.CopyFolder(WindowsPathOf(source), WindowsPathOf(tarnwickFolder) + "\\");
            return true;
        } catch (const tarnwick::PlatformError& error) {
            std::fprintf(stderr, "CopyFolder: %s (%d)\n", error.Description().c_str(), error.Number());
            return false;
        }
    };
    const auto prepare = [&] { window.Prepare("C:\\" + name, "C:\\window"); };
    const auto paste = [&] { return window.Paste(); };
    const auto copyCp = [&] { return RunCpA(source, cpFolder); };

    struct Contender {
        const char* label;
        std::function<void()> prepare; // untimed
        std::function<bool()> copy;
        std::string copied;
        std::vector<double> times;
        std::uint64_t room = 0;
    };
    std::vector<Contender> contenders = {
        {"CopyFolder", [] {}, copyFolder, tarnwickFolder + "/" + name, {}, 0},
        {"window Copy Folder + Paste", prepare, paste, windowFolder + "/" + name, {}, 0},
        {"cp -a", [] {}, copyCp, cpFolder + "/" + name, {}, 0},
    };
    // One warm-up of each, then they take turns, each going first in turn,
    // so drift and writeback hit all alike.
    for (Contender& each : contenders) {
        each.prepare();
        TimeTreeCopy(each.copy, each.copied, each.room);
    }
    for (int run = 0; run < runs; ++run) {
        std::printf("%s run %d:", name.c_str(), run + 1);
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            Contender& each = contenders[(k + static_cast<std::size_t>(run)) % contenders.size()];
            each.prepare();
            each.times.push_back(TimeTreeCopy(each.copy, each.copied, each.room));
        }
        for (const Contender& each : contenders)
            std::printf(" %s %.3f s;", each.label, each.times.back());
        std::printf("\n");
    }
    const double cpMedian = Median(contenders.back().times);
    for (const Contender& each : contenders)
        std::printf("%s median of %d: %s %.3f s, ratio to cp -a %.3f\n", name.c_str(), runs, each.label,
                    Median(each.times), Median(each.times) / cpMedian);
    std::printf("%s room taken: source %llu KiB", name.c_str(), static_cast<unsigned long long>(Allocated(source) >> 10));
    for (const Contender& each : contenders)
        std::printf(", %s %llu KiB", each.label, static_cast<unsigned long long>(each.room >> 10));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scratch folder> [runs]\n", argv[0]);
        return 2;
    }
    const std::string scratch = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QApplication application(argc, argv);

    tarnwick::LocalFileSystem service([] {
        tarnwick::DriveEntry root;
        root.Letter = 'C';
        root.Root = "/";
        return tarnwick::DriveTable{root};
    });

    std::printf("making 20,000 small files in 500 folders and a 4 GiB sparse file in %s\n", scratch.c_str());
    MakeSmallTree(scratch + "/small");
    MakeSparseTree(scratch + "/sparse");
    sync();

    Window window(scratch);
    Compare(service, window, scratch, "small", runs);
    Compare(service, window, scratch, "sparse", runs);
    return 0;
}
