// Times the main window's two heaviest browsing steps on a prepared tree:
// a click on a folder of many files, from the click until the list is filled
// and painted and the size label set, and a click on a folder with thousands
// of subfolders, until its children and their placeholders are made and the
// tree painted. Prints one line per run and, at the end, the peak resident
// memory of the process.
//
//   browse_bench DATA RUNS     DATA holds files/ and tree/; C: stands for DATA
//
// On a share (a folder of files at the root of a FUSE mount, or any folder
// with SLOW_MS: the fault seam's delay on every look at it), the window as
// D: lists it from a click on D: (C: clicked between runs), and from
// start-up (the window made and opened at D:, as `tarnwick D:\` opens it),
// until the list is filled and the size label set:
//
//   browse_bench --share FOLDER RUNS [SLOW_MS]
//
// The machine's own drives (a share mounted under /mnt, say), from the
// window made until the drive LETTER shows its label rather than "(Not
// Ready)"; prints the time it first showed "(Not Ready)" too:
//
//   browse_bench --ready LETTER [LIMIT_S]
#include "app/Main.h"
#include "fs/FaultSeam.h"
#include "fs/FolderWatch.h"
#include "fs/LocalFileSystem.h"
#include "fs/NameOrder.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace tarnwick;

// A desktop that shows nothing: the benchmark never needs a dialog.
class QuietDesktop final : public Desktop {
public:
    MsgResult MsgBox(const std::string&, MsgButtons, const std::string&) override { return MsgResult::Ok; }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
    void Launch(const std::string&, const std::vector<std::string>&, WindowStyle) override {}
    void Beep() override {}
    void EndProgram() override {}
};

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

using Clock = std::chrono::steady_clock;

// Runs events until `done` holds and the widget has been painted after that.
template <typename Done>
void UntilShown(PaintCounter& counter, Done done)
{
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < limit)
        QApplication::processEvents(QEventLoop::AllEvents);
    const int before = counter.Paints;
    while (counter.Paints <= before && Clock::now() < limit)
        QApplication::processEvents(QEventLoop::AllEvents);
}

long long MicrosSince(Clock::time_point start)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Runs events until `widget` has been painted again and `done` holds.
template <typename Done>
void UntilPainted(PaintCounter& counter, int before, Done done)
{
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while ((counter.Paints <= before || !done()) && Clock::now() < limit)
        QApplication::processEvents(QEventLoop::AllEvents);
}

TreeNode* ChildNamed(TreeNode* node, const std::string& name)
{
    for (TreeNode* child = node->Child(); child; child = child->Next())
        if (child->Text() == name)
            return child;
    return nullptr;
}

// Runs events until `done` holds; false after `limit`.
template <typename Done>
bool Until(Done done, std::chrono::seconds limit = std::chrono::seconds(300))
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool Listed(const Main& main)
{
    return main.Sizelbl.Caption().find(" Files: ") != std::string::npos;
}

int ShareBench(const std::string& share, int runs, int slowMs)
{
    QuietDesktop desktop;
    std::optional<ScopedSharedFaultHook> slow;
    if (slowMs > 0)
        slow.emplace(SlowLooks(share, std::chrono::milliseconds(slowMs)));
    // C: is an empty folder of its own, clicked between runs.
    const std::string empty = std::filesystem::temp_directory_path() / ("tarnwick-bench-c-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    const DriveTable drives{{'C', empty, true, "Bench"}, {'D', share, true, "Share"}};
    const FileSystemFactory factory = LocalFileSystem::Factory([drives] { return drives; });
    {
        Main main(factory, desktop);
        main.Show();
        for (int run = 0; run < runs; ++run) {
            main.Tree_NodeClick(main.Tree.Nodes.Find("C:"));
            if (!Until([&] { return !main.Waiting() && main.Sizelbl.Caption() == "0 Files: 0 Bytes"; }))
                return 1;
            const auto start = Clock::now();
            main.Tree_NodeClick(main.Tree.Nodes.Find("D:"));
            if (!Until([&] { return Listed(main) && main.Sizelbl.Caption() != "0 Files: 0 Bytes"; }))
                return 1;
            std::printf("shareclick %lld %s\n", MicrosSince(start), main.Sizelbl.Caption().c_str());
            std::fflush(stdout);
        }
    }
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        auto main = std::make_unique<Main>(factory, desktop);
        main->Show();
        main->OpenAt("D:\\");
        if (!Until([&] { return Listed(*main); }))
            return 1;
        std::printf("sharestart %lld %s\n", MicrosSince(start), main->Sizelbl.Caption().c_str());
        std::fflush(stdout);
        main.reset();
    }
    std::filesystem::remove(empty);
    return 0;
}

int ReadyBench(const std::string& letter, int limitSeconds)
{
    QuietDesktop desktop;
    const auto start = Clock::now();
    Main main(LocalFileSystem::Factory(), desktop);
    main.Show();
    const std::string key = letter + ":";
    const auto text = [&] {
        const TreeNode* root = main.Tree.Nodes.Find(key);
        return root ? root->Text() : std::string();
    };
    const auto notReady = [&] { return text().find("(Not Ready)") != std::string::npos; };
    long long notReadyAt = -1;
    if (Until([&] { return notReady() || (!text().empty() && !notReady()); }, std::chrono::seconds(limitSeconds))
        && notReady())
        notReadyAt = MicrosSince(start);
    const bool ready = Until([&] { return !text().empty() && !notReady(); }, std::chrono::seconds(limitSeconds));
    std::printf("ready %lld notready %lld %s\n", ready ? MicrosSince(start) : -1LL, notReadyAt, text().c_str());
    return ready ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--share") {
        QApplication application(argc, argv);
        return ShareBench(argv[2], std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 0);
    }
    if (argc >= 3 && std::string(argv[1]) == "--ready") {
        QApplication application(argc, argv);
        return ReadyBench(argv[2], argc > 3 ? std::atoi(argv[3]) : 120);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: browse_bench DATA RUNS\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string data = argv[1];
    const int runs = std::atoi(argv[2]);

    QuietDesktop desktop;
    Main main(LocalFileSystem::Factory([data] { return DriveTable{{'C', data, true, "Bench"}}; }), desktop);
    main.Show();
    PaintCounter listPaints, treePaints;
    main.FileList.Widget()->findChild<QWidget*>("qt_scrollarea_viewport")->installEventFilter(&listPaints);
    main.Tree.Widget()->findChild<QWidget*>("qt_scrollarea_viewport")->installEventFilter(&treePaints);
    UntilPainted(listPaints, 0, [] { return true; });

    if (std::getenv("BROWSE_PHASES")) {
        // Where a click's time goes: the service's two readings of the folder.
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            auto folder = main.State.FileSys->GetFolder("C:\\files");
            const auto subFolders = folder->SubFolders();
            auto mid = Clock::now();
            const auto files = folder->Files();
            auto end = Clock::now();
            std::printf("phases subfolders %lld files %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(mid - start).count()),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(end - mid).count()));
        }
    }

    TreeNode* root = main.Tree.Nodes.Find("C:");
    main.Tree_NodeClick(root);
    // The root's folders come from the drive's thread.
    UntilPainted(treePaints, 0, [&] { return ChildNamed(root, "files") && ChildNamed(root, "tree"); });
    for (int run = 0; run < runs; ++run) {
        // Clicking the other folder between runs makes each click a fresh listing.
        TreeNode* files = ChildNamed(root, "files");
        TreeNode* tree = ChildNamed(root, "tree");
        if (!files || !tree) {
            std::fprintf(stderr, "DATA must hold files/ and tree/\n");
            return 2;
        }

        // The click: the first screen of names painted, then the whole
        // listing with its sizes and the size label.
        int before = listPaints.Paints;
        auto start = Clock::now();
        main.Tree_NodeClick(files);
        UntilShown(listPaints, [&] { return main.FileList.ListItems.Count() > 0; });
        const long long first = MicrosSince(start);
        UntilPainted(listPaints, before, [&] { return !main.Sizelbl.Caption().empty(); });
        const auto click = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        std::printf("click %lld %s\n", static_cast<long long>(click), main.Sizelbl.Caption().c_str());
        std::printf("first %lld\n", first);

        // Leaving the folder: until the handler returns, and until the list
        // is painted empty (the other folder holds no files).
        before = treePaints.Paints;
        start = Clock::now();
        main.Tree_NodeClick(tree);
        const long long returned = MicrosSince(start);
        UntilShown(listPaints, [&] { return main.FileList.ListItems.Count() == 0; });
        std::printf("leave %lld %lld\n", returned, MicrosSince(start));
        UntilPainted(treePaints, before, [&] { return tree->Children() > 0; });
        const auto expand = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        int placeholders = 0;
        for (TreeNode* child = tree->Child(); child; child = child->Next())
            placeholders += child->Children();
        std::printf("expand %lld %d %d\n", static_cast<long long>(expand), tree->Children(), placeholders);
        std::fflush(stdout);
        // Collapse again so the next run starts from the same tree.
        main.Tree.Nodes.RemoveChildren(tree);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak %ld\n", usage.ru_maxrss);

    // What the click's order and the window's watch cost on their own: the
    // folder's files put in order as the list puts them, and a watch set on
    // the folder as the window sets it.
    for (int run = 0; run < runs; ++run) {
        auto files = main.State.FileSys->GetFolder("C:\\files")->Files();
        const NameOrder order;
        auto start = Clock::now();
        order.Sort(files, [](const std::shared_ptr<File>& file) { return file->Name(); });
        const auto sort = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        FolderWatch watch;
        start = Clock::now();
        watch.WatchOnly({{"C:\\files", data + "/files"}});
        const auto watching = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        std::printf("costs sort %lld watch %lld\n", static_cast<long long>(sort), static_cast<long long>(watching));
    }

    return 0;
}
