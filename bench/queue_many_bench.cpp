// Times a queue of many small copies against cp of the same files, the cost
// of queuing one job, and the copy manager's start with 1,000 jobs taken over
// from a saved queue against its start with none. Run through
// queue_bench.sh, which makes the data; usage:
// queue_many_bench <folder of small files> <scratch folder>
// queue_many_bench --saved-queue <file> <jobs> <source> <destination folder>
//   writes a saved queue of that many paused jobs, each copying the Windows
//   path <source> into <destination folder>, for startup_bench.sh to start
//   the real program on

#include "copyqueue/CopyMan.h"
#include "copyqueue/QueueState.h"
#include "bench/support/BenchSupport.h"
#include "fs/LocalFileSystem.h"
#include "fs/StateFile.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A desktop for an unattended run: a message box is a failed run.
class BenchDesktop final : public tarnwick::Desktop {
public:
    tarnwick::MsgResult MsgBox(const std::string& prompt, tarnwick::MsgButtons, const std::string&) override
    {
        std::fprintf(stderr, "message: %s\n", prompt.c_str());
        std::exit(1);
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    void Launch(const std::string&, const std::vector<std::string>&, tarnwick::WindowStyle) override {}
    void Beep() override {}
    void EndProgram() override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--saved-queue") {
        std::vector<tarnwick::SavedJob> saved;
        for (int i = 0; i < std::atoi(argv[3]); ++i)
            saved.push_back({argv[4], std::string(argv[5]) + "\\", true, 0, 0, 1, ""});
        tarnwick::WriteStateFile(argv[2], tarnwick::FormatQueue(saved));
        tarnwick::WriteStateFile(std::string(argv[2]) + ".lock", "");
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder of small files> <scratch folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    namespace fs = std::filesystem;
    const std::string files = fs::absolute(argv[1]).string();
    const std::string scratch = fs::absolute(argv[2]).string();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(files))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::string relative = fs::relative(files, scratch).string();

    auto drives = [scratch] {
        tarnwick::DriveEntry drive;
        drive.Letter = 'C';
        drive.Root = scratch;
        drive.Label = "Bench";
        return tarnwick::DriveTable{drive};
    };
    BenchDesktop desktop;

    // The queue of small copies, the manager's timer running as for the user.
    fs::create_directories(scratch + "/queue");
    fs::create_directories(scratch + "/cp");
    double queueSeconds = 0;
    double queuingSeconds = 0;
    {
        tarnwick::CopyMan manager(tarnwick::LocalFileSystem::Factory(drives), desktop, scratch + "/state");
        manager.Show();
        tarnwick::YieldNow();
        const auto start = Clock::now();
        for (const std::string& name : names)
            manager.CopyJob("C:\\" + relative + "\\" + name, "C:\\queue\\", 0);
        queuingSeconds = Seconds(start);
        while (manager.CurrentJob() < manager.JobCount())
            tarnwick::YieldWait(50);
        queueSeconds = Seconds(start);
    }
    const auto cpStart = Clock::now();
    const std::string cp = "cp -- " + files + "/* " + scratch + "/cp/";
    if (std::system(cp.c_str()) != 0)
        return 1;
    const double cpSeconds = Seconds(cpStart);
    std::printf("%zu queued copies of small files: %.3f s, cp of the same files %.3f s, ratio %.2f\n", names.size(),
                queueSeconds, cpSeconds, queueSeconds / cpSeconds);
    std::printf("queuing them: %.3f ms a job\n", queuingSeconds * 1000 / static_cast<double>(names.size()));

    // The manager's start with a saved queue of 1,000 jobs against none.
    const auto startWith = [&](int jobs) {
        const std::string state = scratch + "/state-" + std::to_string(jobs);
        fs::remove_all(state);
        fs::create_directories(state);
        if (jobs > 0) {
            std::vector<tarnwick::SavedJob> saved;
            for (int i = 0; i < jobs; ++i)
                saved.push_back({"C:\\" + relative + "\\" + names[static_cast<std::size_t>(i) % names.size()],
                                 "C:\\queue\\\\", true, 0, 0, 1, ""});
            tarnwick::WriteStateFile(state + "/queue-00000000000000aa", tarnwick::FormatQueue(saved));
            tarnwick::WriteStateFile(state + "/queue-00000000000000aa.lock", "");
        }
        const auto start = Clock::now();
        tarnwick::CopyMan manager(tarnwick::LocalFileSystem::Factory(drives), desktop, state);
        manager.JobTimer.SetEnabled(false);
        manager.Show();
        QApplication::processEvents();
        const double took = Seconds(start);
        if (manager.JobCount() != jobs)
            std::exit(1);
        return took;
    };
    std::vector<double> none;
    std::vector<double> thousand;
    for (int run = 0; run < 5; ++run) {
        none.push_back(startWith(0));
        thousand.push_back(startWith(1000));
    }
    const double noneMedian = tarnwick::bench::Median(none);
    const double thousandMedian = tarnwick::bench::Median(thousand);
    std::printf("manager's start, median of 5: with 1,000 saved jobs %.3f s, with none %.3f s, ratio %.2f\n",
                thousandMedian, noneMedian, thousandMedian / noneMedian);
    return 0;
}
