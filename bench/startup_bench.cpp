// Start-up to the first painted window, and memory at rest, of the real
// program against a minimal Qt window holding the same widgets. Each is
// started as its own process many times over, alternating, and the medians
// of wall time and peak resident memory are compared.
//
//   startup_bench <path-to-tarnwick> [runs]   compare, print medians and ratios
//   startup_bench --minimal                   the baseline window itself
#include "bench/support/BenchSupport.h"
#include "toolkit/FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tarnwick::bench::Median;

// The baseline: the main window's widgets, captions and sizes, nothing more.
int RunMinimalWindow(int argc, char** argv)
{
    // Measure waits for this process to end, so exec() has to return by itself for the baseline
    // run to finish.
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tarnwick"));
    window.resize(822, 458);
    auto* tree = new QTreeWidget(&window);
    tree->setGeometry(0, 0, 257, 433);
    tree->setHeaderHidden(true);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("A: (Not Ready)")}));
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("C: ")}));
    auto* list = new QListWidget(&window);
    list->setGeometry(256, 0, 569, 433);
    list->addItem(QStringLiteral("About this software"));
    // Each entry gives a button's caption, its geometry and whether it is shown. Every button is
    // created disabled.
    const struct {
        const char* caption;
        QRect place;
        bool visible;
    } buttons[] = {
        {"Create", {0, 432, 65, 25}, true},        {"Copy Folder", {64, 432, 81, 25}, true},
        {"Paste", {144, 432, 49, 25}, true},       {"Delete", {192, 440, 65, 17}, true},
        {"Copy File", {256, 432, 81, 25}, true},   {"Delete", {344, 440, 57, 17}, true},
        {"Run", {408, 432, 105, 25}, false},       {"View", {408, 432, 105, 25}, false},
    };
    for (const auto& each : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(each.caption), &window);
        button->setGeometry(each.place);
        button->setEnabled(false);
        button->setVisible(each.visible);
    }
    auto* size = new QLabel(&window);
    size->setGeometry(696, 432, 129, 13);
    auto* attributes = new QLabel(&window);
    attributes->setGeometry(560, 448, 265, 17);
    window.show();
    // Arms the quit on the window after show(), before the event loop starts.
    tarnwick::QuitAfterFirstPaint(&window);
    return application.exec();
}

struct Run {
    double milliseconds;
    long peakKilobytes;
};

Run Measure(const std::vector<std::string>& command)
{
    // The clock starts before fork, so both contenders pay the fork and exec cost alike.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& each : command)
            args.push_back(const_cast<char*>(each.c_str()));
        args.push_back(nullptr);
        // The variable is set only in the child, between fork and exec. execv hands the child's
        // environment to the new program, so the parent's environment stays as it was.
        setenv("TARNWICK_BENCH_QUIT_AFTER_SHOW", "1", 1);
        execv(args[0], args.data());
        // Reached only when execv fails. Exit code 127 makes the parent's status check stop the
        // benchmark. _exit skips the stdio buffers the child copied from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and fills in its resource usage. On Linux, ru_maxrss is the child's
    // peak resident size in kilobytes.
    wait4(child, &status, 0, &usage);
    // The time covers everything up to the child's exit, including its shutdown, not just the
    // moment of first paint.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A single failed or crashed run ends the whole benchmark with exit code 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end normally (status %d)\n", command[0].c_str(), status);
        std::exit(1);
    }
    return {ms, usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv)
{
    // --minimal is checked first, because the comparison starts this same binary with that flag as
    // its baseline.
    if (argc >= 2 && std::strcmp(argv[1], "--minimal") == 0)
        return RunMinimalWindow(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path-to-tarnwick> [runs]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    // A runs argument that is not a number, or is 0 or less, becomes 1. For example, "abc" parses
    // as 0 and becomes 1.
    const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 15;
    char self[4096] = {};
    // readlink does not add a terminating NUL. The zeroed buffer and the size - 1 limit keep one,
    // so self can be passed as a C string.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 2;

    // One warm-up each, so both find the libraries in the page cache.
    Measure({program});
    Measure({self, "--minimal"});
    std::vector<double> programTimes, baselineTimes;
    std::vector<long> programMemory, baselineMemory;
    // Runs alternate, baseline first, so any slow drift affects both contenders alike.
    for (int i = 0; i < runs; ++i) {
        const Run baseline = Measure({self, "--minimal"});
        const Run real = Measure({program});
        baselineTimes.push_back(baseline.milliseconds);
        baselineMemory.push_back(baseline.peakKilobytes);
        programTimes.push_back(real.milliseconds);
        programMemory.push_back(real.peakKilobytes);
    }
    // With an even number of runs, the memory median is the mean of the middle two, truncated by
    // integer division.
    const double t = Median(programTimes), tb = Median(baselineTimes);
    const long m = Median(programMemory), mb = Median(baselineMemory);
    // Children inherit QT_QPA_PLATFORM, so the platform printed here is the one both contenders
    // ran on.
    std::printf("start-up to first paint, median of %d runs (QPA %s)\n", runs,
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default");
    std::printf("  tarnwick        %8.1f ms  %8ld KB peak RSS\n", t, m);
    std::printf("  minimal window  %8.1f ms  %8ld KB peak RSS\n", tb, mb);
    // A ratio above 1 means the real program is slower or larger. The 1.3x target is only printed:
    // the exit code is 0 either way.
    std::printf("  ratio           %8.2fx    %8.2fx   (target within 1.3x)\n", t / tb,
                static_cast<double>(m) / static_cast<double>(mb));
    return 0;
}
