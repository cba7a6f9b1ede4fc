// The local service's subfolders: the folder's names are read, and the
// entries whose kind the read does not tell (a share that gives none), with
// the folders for their identities, are looked at on the caller's thread
// while the drive answers at once, and by a small pool of threads once it
// does not, so that a drive that takes long to answer each call answers
// several at once. The files such a read looked at come with it, so a
// listing of the same folder need not look at them again.
#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "fs/TreeFailures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace tarnwick {

namespace {

using Clock = std::chrono::steady_clock;

// A look slower than this marks a drive that waits on something (a network,
// a disk that spins): the rest of the looks go to the pool.
constexpr auto SlowLook = std::chrono::milliseconds(1);
constexpr unsigned PoolThreads = 8;
// Entries gathered before their looks are made: a share's folder is looked
// at in parts of this many, a local one as it is read.
constexpr std::size_t LooksAtOnce = 512;

// An entry to look at, and what the look found.
struct Look {
    std::string DiskName;
    std::string WindowsName;
    // Whether the look tells the entry's kind, rather than a folder's identity.
    bool ToldKind = true;
    bool Found = false;
    struct stat Own {};
    struct stat Info {};
};

void LookAt(int fd, const std::string& folder, Look& look)
{
    const char* name = look.DiskName.c_str();
    if ((look.ToldKind && InjectedFault(FaultPoint::Look, folder, look.DiskName) != 0)
        || fstatat(fd, name, &look.Own, AT_SYMLINK_NOFOLLOW) != 0)
        return; // vanished while listing
    look.Info = look.Own;
    // A link counts as what it points to; a dangling one as a file.
    if (S_ISLNK(look.Own.st_mode)
        && (InjectedFault(FaultPoint::Look, folder, look.DiskName) != 0 || fstatat(fd, name, &look.Info, 0) != 0))
        look.Info = look.Own;
    look.Found = true;
}

// Looks at every entry of `looks`: here while each look is quick, and on a
// pool of threads from the first slow one on. Returns once all are done; a
// look that never returns holds the caller with it, as the drive does.
void LookAtAll(int fd, const std::string& folder, std::vector<Look>& looks)
{
    std::size_t i = 0;
    for (; i < looks.size(); ++i) {
        const auto start = Clock::now();
        LookAt(fd, folder, looks[i]);
        if (Clock::now() - start >= SlowLook) {
            ++i;
            break;
        }
    }
    if (i >= looks.size())
        return;
    std::atomic<std::size_t> next{i};
    const auto serve = [&] {
        for (std::size_t at = next.fetch_add(1); at < looks.size(); at = next.fetch_add(1))
            LookAt(fd, folder, looks[at]);
    };
    std::vector<std::thread> pool;
    const std::size_t threads = std::min<std::size_t>(PoolThreads - 1, looks.size() - i);
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back([&serve, hook = CurrentFaultHook()] {
            const ScopedFaultHook carried(hook);
            serve();
        });
    serve();
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace

std::vector<std::shared_ptr<Folder>> LocalFolder::SubFolders() const
{
    std::vector<std::shared_ptr<Folder>> folders;
    ReadSubFolders(folders, nullptr);
    return folders;
}

bool LocalFolder::SubFoldersWithFiles(std::vector<std::shared_ptr<Folder>>& folders,
                                      std::vector<ListedEntry>& files) const
{
    folders.clear();
    files.clear();
    return ReadSubFolders(folders, &files);
}

bool LocalFolder::ReadSubFolders(std::vector<std::shared_ptr<Folder>>& folders, std::vector<ListedEntry>* files) const
{
    const std::string& disk = m_place->DiskPath;
    if (const int fault = InjectedFault(FaultPoint::Look, disk))
        throw ErrorFromErrno(fault, PathNotFound);
    UniqueDir dir(opendir(disk.c_str()));
    if (!dir)
        throw ErrorFromErrno(errno, PathNotFound);
    const int fd = dirfd(dir.get());
    bool everyFileLooked = true;
    std::vector<Look> looks;
    const auto settle = [&] {
        LookAtAll(fd, disk, looks);
        for (Look& look : looks) {
            if (!look.Found)
                continue;
            if (S_ISDIR(look.Info.st_mode)) {
                auto place = std::make_shared<FolderPlace>();
                place->Drive = m_place->Drive;
                place->WindowsPath = m_place->WindowsChild(look.WindowsName);
                place->DiskPath = m_place->DiskChild(look.DiskName);
                folders.push_back(std::make_shared<LocalFolder>(std::move(place), IdOf(look.Own)));
            } else if (files) {
                // As a listing's look-up gives it (see Wanted::AllAttributes).
                ListedEntry entry;
                entry.Size = static_cast<std::uint64_t>(look.Info.st_size);
                entry.Attributes = (S_ISLNK(look.Own.st_mode) ? Shortcut : 0)
                                 | (!S_ISLNK(look.Info.st_mode) && (look.Info.st_mode & S_IWUSR) == 0 ? ReadOnly : 0)
                                 | (look.DiskName[0] == '.' ? Hidden : 0);
                entry.Path = m_place->WindowsChild(look.WindowsName);
                entry.Name = std::move(look.WindowsName);
                files->push_back(std::move(entry));
            }
        }
        looks.clear();
    };
    while (dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const unsigned char type = entry->d_type;
        // A file the read tells is a file is not looked at.
        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) {
            everyFileLooked = false;
            continue;
        }
        auto windowsName = WindowsNameFromDisk(name);
        if (!windowsName)
            continue;
        looks.push_back({name, std::move(*windowsName), type != DT_DIR});
        if (looks.size() >= LooksAtOnce)
            settle();
    }
    settle();
    return everyFileLooked;
}

} // namespace tarnwick
