#include "fs/DriveBook.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tarnwick {

void ReadMountTableThrough(int fd)
{
    char buffer[16 * 1024];
    ::lseek(fd, 0, SEEK_SET);
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

DriveBook::DriveBook(DriveSource read, std::function<bool()> changed)
    : m_read(std::move(read)), m_changed(std::move(changed))
{
    if (!m_changed) {
        // The kernel marks the mount table (POLLPRI) on every mount and
        // unmount, for each reader until it reads the table again.
        m_mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (m_mountTable >= 0)
            ReadMountTableThrough(m_mountTable);
        m_changed = [this] {
            if (m_mountTable < 0)
                return true;
            struct pollfd watch {m_mountTable, POLLPRI, 0};
            if (::poll(&watch, 1, 0) <= 0 || (watch.revents & (POLLPRI | POLLERR)) == 0)
                return false;
            ReadMountTableThrough(m_mountTable);
            return true;
        };
    }
}

DriveBook::~DriveBook()
{
    if (m_mountTable >= 0)
        ::close(m_mountTable);
}

std::shared_ptr<const DriveTable> DriveBook::ReadLocked()
{
    m_table = std::make_shared<const DriveTable>(FollowLetters(m_table ? *m_table : DriveTable{}, m_read(), m_kept));
    return m_table;
}

std::shared_ptr<const DriveTable> DriveBook::Current()
{
    std::lock_guard lock(m_mutex);
    // The mark is taken before reading, so a change made during the read
    // is seen at the next look.
    if (m_changed() || !m_table)
        return ReadLocked();
    return m_table;
}

std::shared_ptr<const DriveTable> DriveBook::Refresh()
{
    std::lock_guard lock(m_mutex);
    m_changed();
    return ReadLocked();
}

void DriveBook::Keep(std::string letters)
{
    std::lock_guard lock(m_mutex);
    m_kept = std::move(letters);
}

} // namespace tarnwick
