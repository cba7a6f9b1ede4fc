// Times the main window's two heaviest browsing steps on a prepared tree:
// a click on a folder of many files, from the click until the list is filled
// and painted and the size label set, and a click on a folder with thousands
// of subfolders, until its children and their placeholders are made and the
// tree painted. Prints one line per run and, at the end, the peak resident
// memory of the process.
//
//   browse_bench DATA RUNS     DATA holds files/ and tree/; C: stands for DATA
#include "app/Main.h"
#include "fs/FolderWatch.h"
#include "fs/LocalFileSystem.h"
#include "fs/NameOrder.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char** argv)
{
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
