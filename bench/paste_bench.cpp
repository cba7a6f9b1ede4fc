// The main window's immediate Paste of one large file, which runs on a
// thread of its own while the window goes on serving events, against cp of
// the same file on the same disk (the time), and against the service's
// CopyFile called on the window's thread as the Paste once did (the longest
// time the window went without serving its events). Prints one line per
// run, then the medians and the ratios. Run through paste_bench.sh, which
// makes the data; usage: paste_bench <scratch folder> [runs], the folder
// holding source.bin.
#include "app/Main.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/GapMeter.h"
#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

// A desktop that shows nothing: the benchmark never needs a dialog.
class QuietDesktop final : public Desktop {
public:
    MsgResult MsgBox(const std::string&, MsgButtons, const std::string&) override { return MsgResult::Ok; }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
    void Launch(const std::string&, const std::vector<std::string>&, WindowStyle) override {}
    void Beep() override {}
    void EndProgram() override {}
};

using tarnwick::bench::GapMeter;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: paste_bench <scratch folder holding source.bin> [runs]\n");
        return 2;
    }
    const std::string scratch = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QApplication application(argc, argv);
    std::filesystem::create_directories(scratch + "/paste");
    std::filesystem::create_directories(scratch + "/cp");
    std::filesystem::create_directories(scratch + "/old");

    // C: stands for the scratch folder.
    const auto drives = [scratch] {
        DriveEntry drive;
        drive.Letter = 'C';
        drive.Root = scratch;
        return DriveTable{drive};
    };
    QuietDesktop desktop;
    Main main(LocalFileSystem::Factory(drives), desktop);
    main.Show();
    TreeNode* root = main.Tree.Nodes.Find("C:");
    if (!root) {
        std::fprintf(stderr, "no drive C:\n");
        return 1;
    }
    main.Tree_NodeClick(root);
    TreeNode* target = main.Tree.Nodes.Find("C:\\paste");
    if (!target) {
        std::fprintf(stderr, "no folder C:\\paste\n");
        return 1;
    }
    main.State.EditArmed = 0;
    main.Tree_NodeClick(target);
    main.State.ClipItem = {ClipKind::File, "C:\\source.bin"};

    LocalFileSystem old(drives);
    GapMeter meter;
    std::vector<double> pasteTimes, cpTimes, oldTimes, pasteGaps, oldGaps;
    const auto pasteCall = [&] {
        meter.Start();
        main.PasteBut_MouseUp(LeftButton, 0);
        pasteGaps.push_back(meter.Stop());
        return std::filesystem::exists(scratch + "/paste/source.bin");
    };
    const auto oldCall = [&] {
        meter.Start();
        try {
            old.CopyFile("C:\\source.bin", "C:\\old\\", true);
        } catch (const PlatformError& error) {
            std::fprintf(stderr, "CopyFile: %s (%d)\n", error.Description().c_str(), error.Number());
            meter.Stop();
            return false;
        }
        QApplication::processEvents(); // the events that waited are served now
        oldGaps.push_back(meter.Stop());
        return true;
    };
    const auto cpCall = [&] { return bench::RunCp(scratch + "/source.bin", scratch + "/cp"); };

    // One warm-up of each; then they take turns going first.
    bench::TimeCopy(pasteCall, scratch + "/paste/source.bin");
    bench::TimeCopy(cpCall, scratch + "/cp/source.bin");
    bench::TimeCopy(oldCall, scratch + "/old/source.bin");
    pasteGaps.clear();
    oldGaps.clear();
    for (int run = 0; run < runs; ++run) {
        const bool pasteFirst = run % 2 == 0;
        if (pasteFirst)
            pasteTimes.push_back(bench::TimeCopy(pasteCall, scratch + "/paste/source.bin"));
        cpTimes.push_back(bench::TimeCopy(cpCall, scratch + "/cp/source.bin"));
        oldTimes.push_back(bench::TimeCopy(oldCall, scratch + "/old/source.bin"));
        if (!pasteFirst)
            pasteTimes.push_back(bench::TimeCopy(pasteCall, scratch + "/paste/source.bin"));
        std::printf("run %d: Paste %.3f s (window waited at most %.1f ms), cp %.3f s, "
                    "CopyFile on the window's thread %.3f s (window waited %.1f ms)\n",
                    run + 1, pasteTimes.back(), pasteGaps.back(), cpTimes.back(), oldTimes.back(), oldGaps.back());
    }
    const double paste = bench::Median(pasteTimes);
    const double cp = bench::Median(cpTimes);
    const double pasteGap = bench::Median(pasteGaps);
    const double oldGap = bench::Median(oldGaps);
    std::printf("median of %d: Paste %.3f s, cp %.3f s, ratio %.3f\n", runs, paste, cp, paste / cp);
    std::printf("median of %d: longest wait of the window: Paste %.1f ms, CopyFile on its thread %.1f ms\n", runs,
                pasteGap, oldGap);
    return 0;
}
