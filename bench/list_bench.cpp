// Lists one folder and prints each file's size and name, as
// `find DIR -maxdepth 1 -printf '%s %f\n'` does for the same folder:
//
//   list_bench FOLDER                   through the service's Files()
//   list_bench --streamed FOLDER        through the streamed listing, every
//                                       entry kept and put in the order the
//                                       list shows, then printed
//   list_bench --one-at-a-time FOLDER   find's way: the names, then each
//                                       one's status, one call at a time
//   ... --slow MS                       every look at the disk under FOLDER
//                                       takes MS milliseconds longer (the
//                                       fault seam's delay), as on a share
//                                       far away
#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "fs/NameOrder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace tarnwick;

void PrintLine(std::uint64_t size, std::string_view name)
{
    char number[24];
    char* end = std::to_chars(number, number + sizeof number, size).ptr;
    *end++ = ' ';
    fwrite_unlocked(number, 1, static_cast<std::size_t>(end - number), stdout);
    fwrite_unlocked(name.data(), 1, name.size(), stdout);
    putc_unlocked('\n', stdout);
}

// The names a block at a time, then each name's status, each call waiting
// for the one before: what find does, under the same delays.
int OneAtATime(const std::string& folder)
{
    if (InjectedFault(FaultPoint::Look, folder) != 0)
        return 1;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    static char block[64 * 1024];
    while (true) {
        InjectedFault(FaultPoint::Look, folder);
        const ssize_t got = getdents64(fd, block, sizeof block);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat info {};
            InjectedFault(FaultPoint::Look, folder, name);
            if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                PrintLine(static_cast<std::uint64_t>(info.st_size), name);
        }
    }
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode;
    std::string folder;
    int slow = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--slow" && i + 1 < argc)
            slow = std::atoi(argv[++i]);
        else if (argument.rfind("--", 0) == 0)
            mode = argument;
        else
            folder = argument;
    }
    if (folder.empty() || (!mode.empty() && mode != "--streamed" && mode != "--one-at-a-time")) {
        std::fprintf(stderr, "usage: %s [--streamed | --one-at-a-time] [--slow MS] FOLDER\n", argv[0]);
        return 2;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::unique_ptr<ScopedFaultHook> hook;
    if (slow > 0)
        hook = std::make_unique<ScopedFaultHook>(SlowLooks(folder, std::chrono::milliseconds(slow)));
    if (mode == "--one-at-a-time")
        return OneAtATime(folder);

    DriveEntry drive;
    drive.Letter = 'C';
    drive.Root = folder;
    LocalFileSystem fs([&] { return DriveTable{drive}; });
    try {
        const auto shown = fs.GetFolder("C:\\");
        if (mode.empty()) {
            for (const auto& file : shown->Files())
                PrintLine(file->Size(), file->Name());
            return 0;
        }
        // As a list keeps them: every batch as it came, then the order the
        // list shows.
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::vector<ListedEntry>> batches;
        std::vector<const ListedEntry*> entries;
        shown->ReadEntries({false, true, false}, [&](EntryBatch& batch) {
            batches.push_back(std::move(batch.Entries));
            for (const ListedEntry& entry : batches.back())
                entries.push_back(&entry);
            return true;
        });
        const auto listed = std::chrono::steady_clock::now();
        const NameOrder order;
        const std::vector<std::size_t> sorted =
            order.OrderViews(entries.size(), [&](std::size_t i) { return std::string_view(entries[i]->Name); });
        const auto ordered = std::chrono::steady_clock::now();
        for (std::size_t i : sorted)
            PrintLine(entries[i]->Size, entries[i]->Name);
        std::fflush(stdout);
        if (std::getenv("LIST_PHASES")) {
            using std::chrono::duration_cast;
            using std::chrono::microseconds;
            std::fprintf(stderr, "phases listing %lld order %lld printing %lld\n",
                         static_cast<long long>(duration_cast<microseconds>(listed - start).count()),
                         static_cast<long long>(duration_cast<microseconds>(ordered - listed).count()),
                         static_cast<long long>(duration_cast<microseconds>(std::chrono::steady_clock::now() - ordered).count()));
        }
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "%s (%d)\n", error.Description().c_str(), error.Number());
        return 1;
    }
    return 0;
}
