// Saving a 64 MB text read whole (1,200,000 lines), one line edited: the
// longest the viewer's window leaves its events waiting while the save runs
// (a 5 ms timer on the window's thread; goal within 100 ms), and the whole
// save, against `cp` of the same file.
//
//   text_save_bench [runs]
#include "bench/support/BenchSupport.h"
#include "bench/support/GapMeter.h"
#include "fs/LocalFileSystem.h"
#include "toolkit/Desktop.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

// 1,200,000 lines of 53 bytes make 63,600,000 bytes.
constexpr long SaveLines = 1'200'000;
constexpr int SaveLineBytes = 53; // 63.6 MB: still read whole

// Answers every dialog without showing anything. A message is copied to stderr and answered Ok, an
// input box gets an empty string, and launch, beep and end do nothing.
class QuietDesktop final : public Desktop {
public:
    MsgResult MsgBox(const std::string& prompt, MsgButtons, const std::string&) override
    {
        std::fprintf(stderr, "the viewer said: %s\n", prompt.c_str());
        return MsgResult::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
    void Launch(const std::string&, const std::vector<std::string>&, WindowStyle) override {}
    void Beep() override {}
    void EndProgram() override {}
};

// Builds the whole file in memory, about 63.6 MB, and writes it with one fwrite.
void MakeSaveText(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::exit(2);
    std::string block;
    char line[SaveLineBytes + 1];
    for (long i = 0; i < SaveLines; ++i) {
        // The %07ld width keeps the prefix at 34 bytes, since the last index, 1,199,999, has 7
        // digits. The x padding then fills bytes 34 to 50, ahead of CR at byte 51 and LF at byte
        // 52.
        const int used = std::snprintf(line, sizeof line, "line %07ld of the text to save, ", i);
        std::fill(line + used, line + SaveLineBytes - 2, 'x');
        line[SaveLineBytes - 2] = '\r';
        line[SaveLineBytes - 1] = '\n';
        block.append(line, SaveLineBytes);
    }
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size() || std::fclose(out) != 0)
        std::exit(2);
}

using tarnwick::bench::GapMeter;

// WaitForMoreEvents lets the loop sleep until something arrives instead of spinning, and Busy is
// checked again after each batch of events.
void FinishJobs(const Viewer& viewer)
{
    while (viewer.Busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv)
{
    // offscreen is used only when the variable is unset, so a platform set by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir folder(QDir::tempPath() + "/tarnwick-save-XXXXXX");
    if (!folder.isValid())
        return 2;
    const std::string root = folder.path().toStdString();
    const std::string file = root + "/save.txt";
    MakeSaveText(file);
    QTemporaryDir copies(QDir::tempPath() + "/tarnwick-save-cp-XXXXXX");
    const std::string copied = copies.path().toStdString();

    QuietDesktop desktop;
    // The drive table maps drive C to the temporary folder, so C:\save.txt names the generated
    // file.
    Viewer viewer(LocalFileSystem::Factory([root] { return DriveTable{{'C', root, true, "Bench"}}; }), desktop);
    std::int16_t editable = -1;
    viewer.LoadTextFile("C:\\save.txt", editable);
    FinishJobs(viewer);
    // Stops with exit code 1 if the text is still locked or has fewer lines than were written.
    // Either one means the load did not finish as expected.
    if (viewer.Text.Locked() || viewer.Text.LineCount() < static_cast<std::size_t>(SaveLines)) {
        std::fprintf(stderr, "the text did not load\n");
        return 1;
    }
    // This untimed cp leaves the file in the page cache for both contenders. Its result is not
    // checked.
    bench::RunCp(file, copied); // the page cache warmed alike

    std::vector<double> waits, saves, cps;
    GapMeter meter;
    for (int i = 0; i < runs; ++i) {
        // Times cp in seconds and converts to milliseconds. The copy is deleted and the disk
        // synced after the clock stops.
        cps.push_back(bench::TimeCopy([&] { return bench::RunCp(file, copied); }, copied + "/save.txt") * 1000);
        // Each run edits a different line, the middle line plus the run number, so every save has
        // a fresh edit to write.
        const std::size_t line = SaveLines / 2 + static_cast<std::size_t>(i);
        // Start and end are the same point at column 5, so "edited " goes into an empty span
        // there.
        viewer.Text.Replace({line, 5}, {line, 5}, "edited ");
        // Both the wall clock and the gap meter cover the click and the wait for the save to
        // finish.
        const auto start = Clock::now();
        meter.Start();
        viewer.SaveBut_Click();
        FinishJobs(viewer);
        waits.push_back(meter.Stop());
        saves.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Unsaved edits left after the save end the benchmark with exit code 1.
        if (viewer.HasUnsavedEdits()) {
            std::fprintf(stderr, "the text was not saved\n");
            return 1;
        }
        std::printf("run %d: save %.1f ms (the window waited at most %.1f ms), cp %.1f ms\n", i + 1, saves.back(),
                    waits.back(), cps.back());
    }
    const double wait = bench::Median(waits), save = bench::Median(saves), cp = bench::Median(cps);
    std::printf("%.1f MB text read whole, one line edited, median of %d runs\n",
                static_cast<double>(SaveLines) * SaveLineBytes / 1e6, runs);
    std::printf("  cp of the file                 %9.1f ms\n", cp);
    std::printf("  viewer save, whole             %9.1f ms   ratio %6.2fx\n", save, save / cp);
    std::printf("  the window's longest wait      %9.1f ms   (goal within 100 ms)\n", wait);
    return 0;
}
