// Loading a 50 MB text file of 1,000,000 lines into the viewer until it shows
// and can be edited, against `wc -l` on the same file; the first raw dump
// window (5 KB) of the same file against `od` reading the same bytes; a
// 50-megapixel JPEG into the picture view against decoding it whole; and a
// 4 GB text of 40,000,000 lines, to its first screen and its peak memory,
// against `wc -l` on it; and 256 MB texts whose lines end in LF, in CR alone,
// or that are one line, every line found, against `wc -l` on each. Each viewer load runs in a child process of its
// own, so that its peak memory is its own; the medians of several runs are
// compared.
//
//   viewer_bench [runs]                             make the data, compare, print the ratios
//   viewer_bench --big [runs]                       the 4 GB text alone
//   viewer_bench --ends [runs]                      256 MB texts of LF lines, CR lines and one line alone
//   viewer_bench --first <folder> <name> <lines>    one big text load; prints the first paint's and the
//                                                   whole scan's milliseconds (--first-read: a screen
//                                                   reader listening)
//   viewer_bench --text|--raw|--pic <folder> <name> one load in this process; prints its milliseconds
//   viewer_bench --decode <folder> <name>           the whole picture decoded; prints its milliseconds
#include "bench/support/BenchSupport.h"
#include "bench/support/ViewerBenchData.h"
#include "fs/LocalFileSystem.h"
#include "toolkit/QtDesktop.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QAbstractScrollArea>
#include <QAccessibleEvent>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tarnwick::bench;

using Clock = std::chrono::steady_clock;

// Runs the event loop until the viewer's load has ended and its completion
// has run, as the program's own loop would.
void FinishJobs(const tarnwick::Viewer& viewer)
{
    while (viewer.Busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}


enum class Load { Text, Raw, Picture, Decode, FirstScreen, FirstScreenRead };


// Notes the moment the viewer's text is first painted with the file's lines.
class FirstTextPaint final : public QObject {
public:
    FirstTextPaint(tarnwick::Viewer& viewer, Clock::time_point start) : m_viewer(viewer), m_start(start) {}
    double Milliseconds = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && Milliseconds < 0 && m_viewer.Text.Store().Source()
            && m_viewer.Text.LineCount() >= 1)
            Milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        return QObject::eventFilter(watched, event);
    }

private:
    tarnwick::Viewer& m_viewer;
    Clock::time_point m_start;
};

// One load through the viewer, timed from the call until it is painted; or,
// as the picture's baseline, the picture decoded whole at its natural size.
// A text load checks that at least `lines` lines arrived.
int RunLoad(Load kind, const std::string& folder, const std::string& name, long lines, int argc, char** argv)
{
    const bool text = kind == Load::Text;
    QApplication application(argc, argv);
    tarnwick::QtDesktop desktop;
    tarnwick::Viewer viewer(tarnwick::LocalFileSystem::Factory([folder] {
                                return tarnwick::DriveTable{{'C', folder, true, "Bench"}};
                            }),
                            desktop);
    const std::string path = "C:\\" + name;
    const auto start = Clock::now();
    if (kind == Load::Decode) {
        QImageReader::setAllocationLimit(4096);
        QImageReader reader(QString::fromStdString(folder + "/" + name));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "the picture did not decode\n");
            return 1;
        }
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        return 0;
    }
    if (kind == Load::Picture) {
        viewer.LoadPic(path);
        FinishJobs(viewer);
        if (viewer.Image1.GetPicture().IsEmpty() || !viewer.Image1.Visible()) {
            std::fprintf(stderr, "the picture did not load\n");
            return 1;
        }
        viewer.Form.Widget()->repaint();
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        return 0;
    }
    if (kind == Load::FirstScreen || kind == Load::FirstScreenRead) {
        // The first paint of the file's lines, then on until every line is
        // found, so the peak memory covers the whole scan. Read, a listener
        // hears every announcement, as the accessibility bridge of a screen
        // reader does: offsets are worked out for every change.
        if (kind == Load::FirstScreenRead)
            viewer.Text.Announced = [](QAccessibleEvent&) {};
        FirstTextPaint first(viewer, start);
        viewer.Text.Widget()->installEventFilter(&first);
        static_cast<QAbstractScrollArea*>(viewer.Text.Widget())->viewport()->installEventFilter(&first);
        std::int16_t editable = -1;
        viewer.LoadTextFile(path, editable);
        FinishJobs(viewer);
        const double all = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // A text whose first screen waits for the whole scan (one line) may end before it is painted.
        if (first.Milliseconds < 0 && lines == 1)
            first.Milliseconds = all;
        if (viewer.Text.Locked() || viewer.Text.LineCount() < static_cast<std::size_t>(lines) || first.Milliseconds < 0) {
            std::fprintf(stderr, "the big text did not load (locked %d, %zu lines, first paint %.1f ms)\n",
                         viewer.Text.Locked() ? 1 : 0, viewer.Text.LineCount(), first.Milliseconds);
            return 1;
        }
        std::printf("%.3f %.3f\n", first.Milliseconds, all);
        return 0;
    }
    if (text) {
        std::int16_t editable = -1;
        viewer.LoadTextFile(path, editable);
        FinishJobs(viewer);
        if (viewer.Text.Locked() || viewer.Text.LineCount() < static_cast<std::size_t>(lines)) {
            std::fprintf(stderr, "the text did not load\n");
            return 1;
        }
    } else {
        std::int32_t size = static_cast<std::int32_t>(Lines * LineBytes);
        viewer.LoadRaw(path, size, 0);
        FinishJobs(viewer);
        if (viewer.Text.Text().size() < 5125 * 2) {
            std::fprintf(stderr, "the dump did not load\n");
            return 1;
        }
    }
    viewer.Text.Widget()->repaint();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.3f\n", ms);
    return 0;
}

struct Run {
    double milliseconds; // wall time of the whole process
    double inner;        // what the process printed, when it prints a time
    double second;       // the second time it printed, if any
    long peakKilobytes;
};

Run Measure(const std::vector<std::string>& command, bool readsTime)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        std::exit(2);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        // Qt's notes about the offscreen platform would bury the figures.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, 2);
        std::vector<char*> args;
        for (const std::string& each : command)
            args.push_back(const_cast<char*>(each.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end normally (status %d)\n", command[0].c_str(), status);
        std::exit(1);
    }
    char* rest = nullptr;
    const double inner = readsTime ? std::strtod(output.c_str(), &rest) : ms;
    const double second = readsTime && rest ? std::strtod(rest, nullptr) : 0;
    return {ms, inner, second, usage.ru_maxrss};
}

// The big text against wc -l on it: the first screen, the whole scan and
// the peak memory (the child's high-water mark).
void MeasureBig(const char* self, const std::string& root, int runs)
{
    const std::string file = root + "/huge.txt";
    MakeBigText(file);
    const std::string lines = std::to_string(BigLines + 1);
    Measure({"wc", "-l", file}, false);
    Measure({self, "--first", root, "huge.txt", lines}, true);
    std::vector<double> wc, first, all, readAll;
    std::vector<long> memory, readMemory;
    for (int i = 0; i < runs; ++i) {
        wc.push_back(Measure({"wc", "-l", file}, false).milliseconds);
        const Run load = Measure({self, "--first", root, "huge.txt", lines}, true);
        first.push_back(load.inner);
        all.push_back(load.second);
        memory.push_back(load.peakKilobytes);
        const Run read = Measure({self, "--first-read", root, "huge.txt", lines}, true);
        readAll.push_back(read.second);
        readMemory.push_back(read.peakKilobytes);
    }
    std::remove(file.c_str());
    const double tWc = Median(wc), tFirst = Median(first), tAll = Median(all);
    const double peak = static_cast<double>(Median(memory)) / 1024.0;
    std::printf("%.0f MB text of %ld lines (shown from a map), median of %d runs\n",
                static_cast<double>(BigLines) * BigLineBytes / 1e6, BigLines, runs);
    std::printf("  wc -l                          %9.1f ms\n", tWc);
    std::printf("  viewer first screen painted    %9.1f ms   ratio %6.2fx   (target within 500 ms)\n", tFirst,
                tFirst / tWc);
    std::printf("  viewer every line found        %9.1f ms   ratio %6.2fx\n", tAll, tAll / tWc);
    std::printf("  viewer peak memory             %9.1f MB   (target under 200 MB)\n", peak);
    const double tRead = Median(readAll);
    std::printf("  with a screen reader listening:\n");
    std::printf("  viewer every line found        %9.1f ms   ratio %6.2fx   %+.1f%% against no reader\n", tRead,
                tRead / tWc, (tRead / tAll - 1) * 100);
    std::printf("  viewer peak memory             %9.1f MB   (target under 200 MB)\n",
                static_cast<double>(Median(readMemory)) / 1024.0);
}

// Every line of a 256 MB text found, its lines ending in LF, in CR alone,
// or one line, against wc -l on the same file.
void MeasureLineEnds(const char* self, const std::string& root, int runs)
{
    const struct {
        const char* name;
        const char* end;
        const char* what;
    } kinds[] = {{"ends-lf.txt", "\n", "lines ending in LF"},
                 {"ends-cr.txt", "\r", "lines ending in CR alone"},
                 {"ends-one.txt", "", "one line (Latin-1)"}};
    std::printf("256 MB texts shown from a map: every line found, median of %d runs\n", runs);
    for (const auto& kind : kinds) {
        const std::string file = root + "/" + kind.name;
        MakeEndsText(file, kind.end);
        Measure({"wc", "-l", file}, false);
        std::vector<double> wc, all;
        std::vector<long> memory;
        for (int i = 0; i < runs; ++i) {
            wc.push_back(Measure({"wc", "-l", file}, false).milliseconds);
            const Run load = Measure({self, "--first", root, kind.name, "1"}, true);
            all.push_back(load.second);
            memory.push_back(load.peakKilobytes);
        }
        std::remove(file.c_str());
        const double tWc = Median(wc), tAll = Median(all);
        std::printf("  %-26s wc -l %7.1f ms   viewer %8.1f ms   ratio %6.2fx   peak %.1f MB\n", kind.what, tWc,
                    tAll, tAll / tWc, static_cast<double>(Median(memory)) / 1024.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4) {
        const std::pair<const char*, Load> modes[] = {
            {"--text", Load::Text}, {"--raw", Load::Raw}, {"--pic", Load::Picture}, {"--decode", Load::Decode},
            {"--first", Load::FirstScreen}, {"--first-read", Load::FirstScreenRead}};
        for (const auto& [flag, kind] : modes) {
            if (std::strcmp(argv[1], flag) != 0)
                continue;
            qputenv("QT_QPA_PLATFORM",
                    qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
            const long lines = argc >= 5 ? std::atol(argv[4]) : Lines;
            return RunLoad(kind, argv[2], argv[3], lines, argc, argv);
        }
    }
    const bool bigOnly = argc >= 2 && std::strcmp(argv[1], "--big") == 0;
    const bool endsOnly = argc >= 2 && std::strcmp(argv[1], "--ends") == 0;
    const int flag = bigOnly || endsOnly ? 1 : 0;
    const int runs = argc >= 2 + flag ? std::max(1, std::atoi(argv[1 + flag])) : 5;
    QTemporaryDir folder(QDir::tempPath() + "/tarnwick-viewer-XXXXXX");
    if (!folder.isValid())
        return 2;
    const std::string root = folder.path().toStdString();
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 2;
    if (bigOnly) {
        MeasureBig(self, root, runs);
        return 0;
    }
    if (endsOnly) {
        MeasureLineEnds(self, root, runs);
        return 0;
    }
    const std::string file = root + "/big.txt";
    MakeText(file);
    MakePhoto(root + "/photo.jpg");
    const double megabytes = static_cast<double>(Lines * LineBytes) / 1e6;

    // Warm the page cache and the libraries once each.
    Measure({"wc", "-l", file}, false);
    Measure({self, "--text", root, "big.txt"}, true);
    Measure({self, "--pic", root, "photo.jpg"}, true);

    MakeWords(root + "/oneline.txt", true);
    MakeWords(root + "/short.txt", false);
    Measure({self, "--text", root, "oneline.txt", "1"}, true);

    std::vector<double> wc, text, od, raw, decode, picture, oneLine, shortLines;
    std::vector<long> pictureMemory;
    std::vector<long> textMemory, rawMemory;
    for (int i = 0; i < runs; ++i) {
        wc.push_back(Measure({"wc", "-l", file}, false).milliseconds);
        const Run load = Measure({self, "--text", root, "big.txt"}, true);
        text.push_back(load.inner);
        textMemory.push_back(load.peakKilobytes);
        od.push_back(Measure({"od", "-A", "n", "-t", "x1", "-N", "5125", file}, false).milliseconds);
        const Run dump = Measure({self, "--raw", root, "big.txt"}, true);
        raw.push_back(dump.inner);
        rawMemory.push_back(dump.peakKilobytes);
        decode.push_back(Measure({self, "--decode", root, "photo.jpg"}, true).inner);
        const Run shown = Measure({self, "--pic", root, "photo.jpg"}, true);
        picture.push_back(shown.inner);
        pictureMemory.push_back(shown.peakKilobytes);
        oneLine.push_back(Measure({self, "--text", root, "oneline.txt", "1"}, true).inner);
        shortLines.push_back(Measure({self, "--text", root, "short.txt", "1"}, true).inner);
    }
    const double tWc = Median(wc), tText = Median(text), tOd = Median(od), tRaw = Median(raw);
    const double peak = static_cast<double>(Median(textMemory)) / 1024.0;
    std::printf("%.0f MB text of %ld lines, median of %d runs\n", megabytes, Lines, runs);
    std::printf("  wc -l                          %9.1f ms\n", tWc);
    std::printf("  viewer text load to paint      %9.1f ms   ratio %6.1fx   (target within 15x)\n", tText,
                tText / tWc);
    std::printf("  viewer peak memory             %9.1f MB   %6.2fx the file (target within 2x)\n", peak,
                peak / megabytes);
    std::printf("  od of 5125 bytes (process)     %9.1f ms\n", tOd);
    std::printf("  viewer raw dump window         %9.1f ms   ratio %6.2fx   peak %.1f MB\n", tRaw, tRaw / tOd,
                static_cast<double>(Median(rawMemory)) / 1024.0);
    const double tOne = Median(oneLine), tShort = Median(shortLines);
    std::printf("  6 MB of short lines to paint   %9.1f ms\n", tShort);
    std::printf("  6 MB as one line to paint      %9.1f ms   %+6.1f ms  (target within 50 ms)\n", tOne,
                tOne - tShort);
    const double tDecode = Median(decode), tPicture = Median(picture);
    std::printf("8160 x 6120 JPEG (50 megapixels)\n");
    std::printf("  decoded whole (QImageReader)   %9.1f ms\n", tDecode);
    std::printf("  viewer picture load to paint   %9.1f ms   ratio %6.2fx   peak %.1f MB (target within 2 s)\n",
                tPicture, tPicture / tDecode, static_cast<double>(Median(pictureMemory)) / 1024.0);
    MeasureLineEnds(self, root, runs);
    MeasureBig(self, root, runs);
    return 0;
}
