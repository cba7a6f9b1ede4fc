#include "fs/MachineDriveReader.h"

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

} // namespace

// One look-up of a volume, shared by the reader and the thread that makes it.
struct MachineDriveReader::Probe {
    std::mutex Mutex;
    std::condition_variable Answered;
    bool Done = false;
    VolumeId Volume;
};

bool MachineDriveReader::Answered(Probe& probe)
{
    std::lock_guard lock(probe.Mutex);
    return probe.Done;
}

std::vector<VolumeId> MachineDriveReader::IdentifyAll(const std::vector<std::string>& roots)
{
    const auto deadline = std::chrono::steady_clock::now() + m_places.Patience;
    std::vector<std::shared_ptr<Probe>> probes;
    for (const std::string& root : roots) {
        std::shared_ptr<Probe>& probe = m_probes[root];
        if (probe && !Answered(*probe)) {
            // Asked by an earlier read and not returned yet: not asked twice.
            probes.push_back(nullptr);
            continue;
        }
        probe = std::make_shared<Probe>();
        probes.push_back(probe);
        // Left to itself: a look-up that never returns holds its own thread
        // alone, and the program ends without waiting for it.
        std::thread([probe, root, identify = m_places.Identify] {
            const VolumeId volume = identify(root);
            std::lock_guard lock(probe->Mutex);
            probe->Volume = volume;
            probe->Done = true;
            probe->Answered.notify_all();
        }).detach();
    }
    std::vector<VolumeId> volumes(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (!probes[i])
            continue;
        std::unique_lock lock(probes[i]->Mutex);
        if (probes[i]->Answered.wait_until(lock, deadline, [&] { return probes[i]->Done; }))
            volumes[i] = probes[i]->Volume;
    }
    // The look-ups that returned are done with; the others stay out.
    for (auto probe = m_probes.begin(); probe != m_probes.end();)
        probe = Answered(*probe->second) ? m_probes.erase(probe) : std::next(probe);
    return volumes;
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
