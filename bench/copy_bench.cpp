// Times CopyFile against cp on one large file on the same disk and prints
// the median of each and their ratio. Run through copy_bench.sh, which makes
// the data; usage: copy_bench <file> <scratch folder> [runs].

#include "bench/support/BenchSupport.h"
#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tarnwick::bench::Median;
using tarnwick::bench::RunCp;
using tarnwick::bench::TimeCopy;

// Turns a POSIX path into the Windows form the service takes by putting C: in front and turning
// each '/' into '\'. For example, "/data/big.bin" becomes "C:\data\big.bin", which the drive table
// below maps back to the same file.
std::string WindowsPathOf(const std::string& diskPath)
{
    std::string path = "C:";
    for (char c : diskPath)
        path += c == '/' ? '\\' : c;
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <scratch folder> [runs]\n", argv[0]);
        return 2;
    }
    // The paths are made absolute so that WindowsPathOf always gets a leading '/', which drive C:
    // (rooted at "/") resolves back to this path.
    const std::string file = std::filesystem::absolute(argv[1]).string();
    const std::string scratch = std::filesystem::absolute(argv[2]).string();
    // Without a run count there are 5 runs. A count of zero, a negative count or non-numeric text
    // gives 1, since atoi returns 0 for text it cannot parse.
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
    // A PlatformError is reported and turned into false instead of escaping, so the result reaches
    // TimeCopy the same way as RunCp's.
    const auto copyFile = [&] {
        try {
            // The trailing backslash names the destination as a folder, so the copy keeps the
            // source's name and lands at tarnwickFolder/name, the path given to TimeCopy.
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
    TimeCopy(copyFile, tarnwickFolder + "/" + name);
    TimeCopy(copyCp, cpFolder + "/" + name);
    std::vector<double> tarnwickTimes;
    std::vector<double> cpTimes;
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            tarnwickTimes.push_back(TimeCopy(copyFile, tarnwickFolder + "/" + name));
            cpTimes.push_back(TimeCopy(copyCp, cpFolder + "/" + name));
        } else {
            cpTimes.push_back(TimeCopy(copyCp, cpFolder + "/" + name));
            tarnwickTimes.push_back(TimeCopy(copyFile, tarnwickFolder + "/" + name));
        }
        std::printf("run %d: CopyFile %.3f s, cp %.3f s\n", run + 1, tarnwickTimes.back(), cpTimes.back());
    }
    const double tarnwickMedian = Median(tarnwickTimes);
    const double cpMedian = Median(cpTimes);
    // Dereferencing without a check works because runs is at least 1, so each vector holds at
    // least one time.
    const double tarnwickBest = *std::min_element(tarnwickTimes.begin(), tarnwickTimes.end());
    const double cpBest = *std::min_element(cpTimes.begin(), cpTimes.end());
    // A ratio above 1 means CopyFile was slower than cp. For example, medians of 2.4 s and 2.0 s
    // print a ratio of 1.200.
    std::printf("median of %d: CopyFile %.3f s, cp %.3f s, ratio %.3f\n", runs, tarnwickMedian, cpMedian,
                tarnwickMedian / cpMedian);
    std::printf("best of %d:   CopyFile %.3f s, cp %.3f s, ratio %.3f\n", runs, tarnwickBest, cpBest,
                tarnwickBest / cpBest);
    return 0;
}
