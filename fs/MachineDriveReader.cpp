#include "fs/MachineDriveReader.h"

#include "fs/FaultSeam.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <filesystem>
#include <set>

namespace tarnwick {

namespace {

// The whole of the open mount table, from its start.
std::string ReadThrough(int fd)
{
    std::string text;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[16 * 1024];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// The folders in the desktop's network mount folder, in name order.
std::vector<std::string> ShareFolders(const std::string& gvfs)
{
    std::vector<std::string> shares;
    if (gvfs.empty())
        return shares;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(gvfs, error)) {
        std::error_code kind;
        if (entry.is_directory(kind))
            shares.push_back(entry.path().string());
    }
    std::sort(shares.begin(), shares.end());
    return shares;
}

// By mount point, each mount of a mount table as /proc/self/mountinfo gives
// it: its number, its device and the folder of its file system it shows
// ("22 8:1 /"); a place mounted over shows its last mount.
std::map<std::string, std::string> MountsOf(const std::string& mountInfo)
{
    std::map<std::string, std::string> mounts;
    std::size_t start = 0;
    while (start < mountInfo.size()) {
        std::size_t end = mountInfo.find('\n', start);
        if (end == std::string::npos)
            end = mountInfo.size();
        // "id parent major:minor root mount-point ...": all but the parent.
        const std::string line = mountInfo.substr(start, end - start);
        const std::vector<std::string> point = MountPointsOf(line);
        const std::size_t id = line.find(' ');
        const std::size_t parent = id == std::string::npos ? id : line.find(' ', id + 1);
        const std::size_t device = parent == std::string::npos ? parent : line.find(' ', parent + 1);
        const std::size_t root = device == std::string::npos ? device : line.find(' ', device + 1);
        if (point.size() == 1 && root != std::string::npos)
            mounts[point.front()] = line.substr(0, id) + line.substr(parent, root - parent);
        start = end + 1;
    }
    return mounts;
}

} // namespace

// One look-up of a volume, shared by the reader and the thread that makes it.
struct MachineDriveReader::Probe {
    std::mutex Mutex;
    std::condition_variable Answered;
    bool Done = false;
    VolumeId Volume;
    // The mount the look-up was asked for.
    std::string Mount;
};

bool MachineDriveReader::Answered(Probe& probe)
{
    std::lock_guard lock(probe.Mutex);
    return probe.Done;
}

std::string MachineDriveReader::MountOf(const std::string& root) const
{
    const auto found = m_mounts.find(root);
    return found == m_mounts.end() ? std::string() : found->second;
}

std::vector<VolumeId> MachineDriveReader::IdentifyAll(const std::vector<std::string>& roots)
{
    const auto deadline = std::chrono::steady_clock::now() + m_places.Patience;
    std::vector<std::shared_ptr<Probe>> probes;
    std::vector<bool> asked;
    for (const std::string& root : roots) {
        const std::string mount = MountOf(root);
        std::shared_ptr<Probe>& probe = m_probes[root];
        // A look-up asked for a mount no longer there says nothing of this one.
        if (probe && probe->Mount != mount)
            probe.reset();
        // Asked by an earlier read: not asked twice, and not waited for again.
        asked.push_back(!probe);
        if (!probe) {
            probe = std::make_shared<Probe>();
            probe->Mount = mount;
            // Left to itself: a look-up that never returns holds its own
            // thread alone, and the program ends without waiting for it. It
            // goes through the reader's caller's fault hook (a test's).
            std::thread([probe, root, identify = m_places.Identify, hook = CurrentFaultHook()] {
                const ScopedFaultHook carried(hook);
                const VolumeId volume = identify(root);
                std::lock_guard lock(probe->Mutex);
                probe->Volume = volume;
                probe->Done = true;
                probe->Answered.notify_all();
            }).detach();
        }
        probes.push_back(probe);
    }
    std::vector<VolumeId> volumes(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        Probe& probe = *probes[i];
        std::unique_lock lock(probe.Mutex);
        if (asked[i])
            probe.Answered.wait_until(lock, deadline, [&] { return probe.Done; });
        if (probe.Done) {
            // The answer, however late, is taken; the next read asks afresh.
            volumes[i] = probe.Volume;
            m_identified[roots[i]] = {probe.Mount, probe.Volume};
            m_probes.erase(roots[i]);
        } else if (const auto known = m_identified.find(roots[i]);
                   known != m_identified.end() && known->second.Mount == probe.Mount) {
            // Slow is not dead: the same mount answered before.
            volumes[i] = known->second.Volume;
        }
    }
    // Places no longer in the table are forgotten.
    for (auto known = m_identified.begin(); known != m_identified.end();)
        known = std::find(roots.begin(), roots.end(), known->first) == roots.end() ? m_identified.erase(known)
                                                                                    : std::next(known);
    return volumes;
}

MachineDriveReader::Awaiting MachineDriveReader::AwaitVolume(const std::string& root) const
{
    const auto found = m_probes.find(root);
    if (found == m_probes.end())
        return {};
    return [probe = found->second](std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(probe->Mutex);
        probe->Answered.wait_until(lock, until, [&] { return probe->Done; });
    };
}

bool MachineDriveReader::Stamp::operator==(const Stamp& other) const
{
    return Device == other.Device && Inode == other.Inode && Size == other.Size
        && Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec
        && Changed.tv_sec == other.Changed.tv_sec && Changed.tv_nsec == other.Changed.tv_nsec;
}

MachineDriveReader::MachineDriveReader(DrivePlaces places) : m_places(std::move(places))
{
    m_mountTable = ::open(m_places.MountTable.c_str(), O_RDONLY | O_CLOEXEC);
}

MachineDriveReader::~MachineDriveReader()
{
    if (m_mountTable >= 0)
        ::close(m_mountTable);
}

MachineDriveReader::Stamp MachineDriveReader::StampOf(const std::string& path)
{
    Stamp stamp;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.Size = info.st_size;
    stamp.Modified = info.st_mtim;
    stamp.Changed = info.st_ctim;
    return stamp;
}

std::vector<MachineDriveReader::Stamp> MachineDriveReader::Stamps() const
{
    std::vector<Stamp> stamps{StampOf(m_places.Fstab), StampOf(m_places.Labels), StampOf(m_places.Gvfs)};
    // The kernel's table says nothing by its times; a plain file standing
    // in for it (a test's) does.
    const Stamp table = StampOf(m_places.MountTable);
    stamps.push_back(table.Size > 0 ? table : Stamp{});
    return stamps;
}

DriveTable MachineDriveReader::Read()
{
    // The mark is taken before reading, so a change made during the read is
    // seen at the next look, at the cost of one read more.
    Marked();
    m_stamps = Stamps();
    m_read = true;
    m_shares = ShareFolders(m_places.Gvfs);
    const std::string text = m_mountTable >= 0 ? ReadThrough(m_mountTable) : std::string();
    m_mounts = MountsOf(text);
    const DriveTable table =
        MachineDrivesFrom(text, m_places, [this](const std::vector<std::string>& roots) { return IdentifyAll(roots); });

    // A place the mount table lists whose volume could not be identified.
    const std::vector<std::string> points = MountPointsOf(text);
    const std::set<std::string> mountPoints(points.begin(), points.end());
    m_unsettled = std::any_of(table.begin(), table.end(),
                              [&](const DriveEntry& drive) { return !drive.Mounted && mountPoints.count(drive.Root); });
    return table;
}

bool MachineDriveReader::Marked()
{
    if (m_mountTable < 0 || !m_read)
        return true;
    // The kernel reports a changed mount table as an exceptional condition,
    // once for each descriptor, until it is polled again.
    struct pollfd watch {m_mountTable, POLLPRI, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLPRI | POLLERR)) != 0;
}

bool MachineDriveReader::Changed()
{
    const bool marked = Marked();
    return marked || Stamps() != m_stamps;
}

bool MachineDriveReader::WorthReadingAgain() const
{
    if (m_unsettled)
        return true;
    // The network mounts' folder is itself a mount of the desktop's, whose
    // times need not follow its shares: its names are compared instead.
    return ShareFolders(m_places.Gvfs) != m_shares;
}

} // namespace tarnwick
