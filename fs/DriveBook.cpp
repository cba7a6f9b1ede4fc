#include "fs/DriveBook.h"

#include "fs/MachineDriveReader.h"

#include <unistd.h>

namespace tarnwick {

void ReadMountTableThrough(int fd)
{
    char buffer[16 * 1024];
    ::lseek(fd, 0, SEEK_SET);
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

DriveBook::DriveBook(DrivePlaces places) : m_machine(std::make_unique<MachineDriveReader>(std::move(places))) {}

DriveBook::DriveBook(DriveSource read, std::function<bool()> changed)
    : m_read(std::move(read)), m_changed(std::move(changed))
{
    if (!m_changed)
        m_changed = [] { return false; };
}

DriveBook::~DriveBook() = default;

std::string DriveBook::TakeKept(bool& changed)
{
    std::lock_guard lock(m_keptMutex);
    changed = m_relettering;
    m_relettering = false;
    return m_kept;
}

std::shared_ptr<const DriveTable> DriveBook::ReadLocked()
{
    ++m_reads;
    m_fresh = m_machine ? m_machine->Read() : m_read();
    bool unused = false;
    const std::string kept = TakeKept(unused);
    m_table = std::make_shared<const DriveTable>(FollowLetters(m_table ? *m_table : DriveTable{}, m_fresh, kept));
    return m_table;
}

std::shared_ptr<const DriveTable> DriveBook::LookLocked(bool listing)
{
    // A path looked up sees every mount and unmount at once (one poll); a
    // listing of the drives looks at the fstab, the labels and the network
    // mounts as well.
    if (m_machine) {
        const bool changed = listing ? m_machine->Changed() : m_machine->Marked();
        if (changed || !m_table || (listing && m_machine->WorthReadingAgain()))
            return ReadLocked();
    } else if (m_changed() || !m_table || listing) {
        return ReadLocked();
    }
    bool relettering = false;
    const std::string kept = TakeKept(relettering);
    if (relettering) {
        // Letters held or let go: the same volumes, lettered anew.
        m_table = std::make_shared<const DriveTable>(FollowLetters(*m_table, m_fresh, kept));
    }
    return m_table;
}

std::shared_ptr<const DriveTable> DriveBook::Current()
{
    std::lock_guard lock(m_mutex);
    return LookLocked(false);
}

std::shared_ptr<const DriveTable> DriveBook::Refresh()
{
    std::lock_guard lock(m_mutex);
    return LookLocked(true);
}

void DriveBook::Keep(std::string letters)
{
    std::lock_guard lock(m_keptMutex);
    if (letters == m_kept)
        return;
    m_kept = std::move(letters);
    m_relettering = true;
}

void DriveBook::AwaitVolume(const std::string& root, std::chrono::milliseconds limit)
{
    MachineDriveReader::Awaiting awaiting;
    {
        std::lock_guard lock(m_mutex);
        if (m_machine)
            awaiting = m_machine->AwaitVolume(root);
    }
    // Waited for without the lock: the other drives' questions go on meanwhile.
    if (awaiting)
        awaiting(std::chrono::steady_clock::now() + limit);
}

unsigned DriveBook::Reads() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

} // namespace tarnwick
