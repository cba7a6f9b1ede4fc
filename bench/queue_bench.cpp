// Times a queued copy of one large file (the copy manager running with its
// saved queue, the job's strip on screen, the event loop and the manager's
// timer ticking inside the copy's yields) against cp on the same file and
// disk, and prints the medians and their ratio: for the whole job (queued,
// its strip made and shown, then copied), for the copy alone from the tick
// that starts it, and for a copy paused half way and resumed (the time it
// spent paused left out). Run through queue_bench.sh, which makes the data;
// usage: queue_bench <file> <scratch folder> [runs].

#include "copyqueue/CopyMan.h"
#include "bench/support/BenchSupport.h"
#include "fs/LocalFileSystem.h"

#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tarnwick::bench::Median;
using tarnwick::bench::RunCp;
using tarnwick::bench::TimeCopy;

using Clock = std::chrono::steady_clock;

// A desktop for an unattended run: a message box is a failed run.
class BenchDesktop final : public tarnwick::Desktop {
public:
    int Beeps = 0;
    tarnwick::MsgResult MsgBox(const std::string& prompt, tarnwick::MsgButtons, const std::string&) override
    {
        std::fprintf(stderr, "message: %s\n", prompt.c_str());
        std::exit(1);
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    void Launch(const std::string&, const std::vector<std::string>&, tarnwick::WindowStyle) override {}
    void Beep() override { ++Beeps; }
    void EndProgram() override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <scratch folder> [runs]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::string file = std::filesystem::absolute(argv[1]).string();
    const std::string scratch = std::filesystem::absolute(argv[2]).string();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string name = std::filesystem::path(file).filename().string();
    const std::string queueFolder = scratch + "/queue";
    const std::string cpFolder = scratch + "/cp";
    std::filesystem::create_directories(queueFolder);
    std::filesystem::create_directories(cpFolder);

    // Drive C: is the scratch folder, as a stick's folder would be a drive.
    auto drives = [scratch] {
        tarnwick::DriveEntry drive;
        drive.Letter = 'C';
        drive.Root = scratch;
        drive.Label = "Bench";
        return tarnwick::DriveTable{drive};
    };
    BenchDesktop desktop;
    // The queue is saved as the program saves it, in a state folder of the
    // scratch folder's.
    tarnwick::CopyMan manager(tarnwick::LocalFileSystem::Factory(drives), desktop, scratch + "/state");
    manager.Show();
    tarnwick::YieldNow();

    const std::string source = "C:\\" + name;
    const std::uint64_t size = std::filesystem::file_size(file);
    std::vector<double> engineTimes; // from the tick that starts the copy to its end
    double pausedFor = 0;            // seconds the last paused run spent paused
    const auto queuedWith = [&](bool pause) {
        // Queued as the main window's Paste queues it; the manager's tick
        // that starts the copy is called at once rather than waited for, so
        // that only the copy is timed. The copy runs as a job, the event
        // loop serving the window meanwhile, as it does for the user, and
        // its timer keeps ticking.
        const int job = manager.JobCount();
        manager.CopyJob(source, "C:\\queue\\", 0);
        // The job is queued just after a tick: the timer's next tick comes
        // while the copy runs, not before it.
        manager.JobTimer.SetEnabled(false);
        manager.JobTimer.SetEnabled(true);
        tarnwick::YieldNow();
        // Paused as the user would, half way, for a tenth of a second.
        pausedFor = 0;
        Clock::time_point pausedAt{};
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            tarnwick::Copy* strip = manager.Strip(job);
            if (!strip || strip->Status() != 1 || strip->CopyPos() < size / 2)
                return;
            if (!strip->Paused()) {
                strip->Pause(true);
                pausedAt = Clock::now();
            } else if (Clock::now() - pausedAt >= std::chrono::milliseconds(100)) {
                strip->Pause(false);
                pausedFor = std::chrono::duration<double>(Clock::now() - pausedAt).count();
                watch.stop();
            }
        });
        if (pause)
            watch.start();
        const auto tick = Clock::now();
        manager.JobTimer_Timer();
        while (manager.Copying())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        engineTimes.push_back(std::chrono::duration<double>(Clock::now() - tick).count() - pausedFor);
        return manager.CurrentJob() == job + 1 && manager.StatusOf(job) == 2 && (!pause || pausedFor > 0);
    };
    const auto queued = [&] { return queuedWith(false); };
    const auto pausedAndResumed = [&] { return queuedWith(true); };
    const auto copyCp = [&] { return RunCp(file, cpFolder); };

    // One warm-up of each, then the three alternate, the order turning in
    // every run, so drift and writeback hit all alike.
    TimeCopy(queued, queueFolder + "/" + name);
    TimeCopy(copyCp, cpFolder + "/" + name);
    engineTimes.clear();
    std::vector<double> queueTimes;
    std::vector<double> pausedTimes;
    std::vector<double> cpTimes;
    for (int run = 0; run < runs; ++run) {
        double copyFromTick = 0;
        for (int step = 0; step < 3; ++step) {
            switch ((run + step) % 3) {
            case 0:
                queueTimes.push_back(TimeCopy(queued, queueFolder + "/" + name));
                copyFromTick = engineTimes.back();
                break;
            case 1:
                pausedTimes.push_back(TimeCopy(pausedAndResumed, queueFolder + "/" + name) - pausedFor);
                break;
            default:
                cpTimes.push_back(TimeCopy(copyCp, cpFolder + "/" + name));
            }
        }
        std::printf("run %d: queued copy %.3f s (of which the copy from its tick %.3f s), paused and resumed %.3f s, "
                    "cp %.3f s\n",
                    run + 1, queueTimes.back(), copyFromTick, pausedTimes.back(), cpTimes.back());
        std::fflush(stdout);
    }
    const double queueMedian = Median(queueTimes);
    const double pausedMedian = Median(pausedTimes);
    const double cpMedian = Median(cpTimes);
    const double queueBest = *std::min_element(queueTimes.begin(), queueTimes.end());
    const double cpBest = *std::min_element(cpTimes.begin(), cpTimes.end());
    std::printf("median of %d: queued copy %.3f s, cp %.3f s, ratio %.3f\n", runs, queueMedian, cpMedian,
                queueMedian / cpMedian);
    std::printf("best of %d:   queued copy %.3f s, cp %.3f s, ratio %.3f\n", runs, queueBest, cpBest,
                queueBest / cpBest);
    std::printf("median of %d: paused half way and resumed %.3f s (time paused left out), ratio to cp %.3f\n", runs,
                pausedMedian, pausedMedian / cpMedian);
    return 0;
}
