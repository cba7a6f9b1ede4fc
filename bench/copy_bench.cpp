// Times CopyFile against cp on one large file on the same disk and prints
// the median of each and their ratio. Run through copy_bench.sh, which makes
// the data; usage: copy_bench <file> <scratch folder> [runs].

#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string WindowsPathOf(const std::string& diskPath)
{
    std::string path = "C:";
    for (char c : diskPath)
        path += c == '/' ? '\\' : c;
    return path;
}

bool RunCp(const std::string& file, const std::string& folder)
{
    const std::string target = folder + "/";
    const char* argv[] = {"cp", file.c_str(), target.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times one copy; the copy is removed and the disk synced outside the timing,
// so every run starts alike.
double Time(const std::function<bool()>& copy, const std::string& copied)
{
    const auto start = Clock::now();
    const bool ok = copy();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "copy failed\n");
        std::exit(1);
    }
    std::filesystem::remove(copied);
    sync();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <scratch folder> [runs]\n", argv[0]);
        return 2;
    }
    const std::string file = std::filesystem::absolute(argv[1]).string();
    const std::string scratch = std::filesystem::absolute(argv[2]).string();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string name = std::filesystem::path(file).filename().string();
    const std::string tarnwickFolder = scratch + "/tarnwick";
    const std::string cpFolder = scratch + "/cp";
    std::filesystem::create_directories(tarnwickFolder);
    std::filesystem::create_directories(cpFolder);

    tarnwick::LocalFileSystem service([] {
        tarnwick::DriveEntry root;
        root.Letter = 'C';
        root.Root = "/";
        return tarnwick::DriveTable{root};
    });
    const auto copyFile = [&] {
        try {
            service.CopyFile(WindowsPathOf(file), WindowsPathOf(tarnwickFolder) + "\\");
            return true;
        } catch (const tarnwick::PlatformError& error) {
            std::fprintf(stderr, "CopyFile: %s (%d)\n", error.Description().c_str(), error.Number());
            return false;
        }
    };
    const auto copyCp = [&] { return RunCp(file, cpFolder); };

    // One warm-up of each, then the two alternate, each going first in every
    // other run, so drift and writeback hit both alike.
    Time(copyFile, tarnwickFolder + "/" + name);
    Time(copyCp, cpFolder + "/" + name);
    std::vector<double> tarnwickTimes;
    std::vector<double> cpTimes;
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            tarnwickTimes.push_back(Time(copyFile, tarnwickFolder + "/" + name));
            cpTimes.push_back(Time(copyCp, cpFolder + "/" + name));
        } else {
            cpTimes.push_back(Time(copyCp, cpFolder + "/" + name));
            tarnwickTimes.push_back(Time(copyFile, tarnwickFolder + "/" + name));
        }
        std::printf("run %d: CopyFile %.3f s, cp %.3f s\n", run + 1, tarnwickTimes.back(), cpTimes.back());
    }
    const double tarnwickMedian = Median(tarnwickTimes);
    const double cpMedian = Median(cpTimes);
    const double tarnwickBest = *std::min_element(tarnwickTimes.begin(), tarnwickTimes.end());
    const double cpBest = *std::min_element(cpTimes.begin(), cpTimes.end());
    std::printf("median of %d: CopyFile %.3f s, cp %.3f s, ratio %.3f\n", runs, tarnwickMedian, cpMedian,
                tarnwickMedian / cpMedian);
    std::printf("best of %d:   CopyFile %.3f s, cp %.3f s, ratio %.3f\n", runs, tarnwickBest, cpBest,
                tarnwickBest / cpBest);
    return 0;
}
