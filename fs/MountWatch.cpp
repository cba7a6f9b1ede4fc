/*
 * Turns changes to the mount table and to the desktop's network-mount folder into one delayed
 * Changed call. Each mark restarts a single-shot timer, so a burst of changes within batchMs gives
 * one report once it goes quiet. Postpone restarts the same timer. A source that cannot be opened
 * or watched is left unwatched.
 */
#include "fs/MountWatch.h"

#include "fs/DriveBook.h"
#include "fs/DriveTable.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tarnwick {

std::string MountWatch::GvfsFolder()
{
    return tarnwick::GvfsFolder();
}

MountWatch::MountWatch(const std::string& mountTable, const std::string& gvfs, int batchMs)
    : m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(batchMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (Changed)
            Changed();
    });

    m_table = ::open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_table >= 0) {
        ReadMountTableThrough(m_table);
        // The kernel signals a changed mount table as an exceptional condition (POLLPRI).
        m_tableNotifier = std::make_unique<QSocketNotifier>(m_table, QSocketNotifier::Exception);
        QObject::connect(m_tableNotifier.get(), &QSocketNotifier::activated, [this] { TableMarked(); });
    }
    if (!gvfs.empty()) {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify >= 0
            && inotify_add_watch(m_inotify, gvfs.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) >= 0) {
            m_gvfsNotifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
            QObject::connect(m_gvfsNotifier.get(), &QSocketNotifier::activated, [this] {
                char buffer[4096];
                // The events are drained but not looked at, since any change only restarts the
                // timer. Bytes left unread would keep the notifier firing.
                while (::read(m_inotify, buffer, sizeof buffer) > 0) {
                }
                m_timer->start();
            });
        }
    }
}

MountWatch::~MountWatch()
{
    // The notifiers go before their descriptors are closed, so none is left watching a closed
    // descriptor.
    m_tableNotifier.reset();
    m_gvfsNotifier.reset();
    if (m_table >= 0)
        ::close(m_table);
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void MountWatch::Postpone()
{
    m_timer->start();
}

void MountWatch::TableMarked()
{
    ReadMountTableThrough(m_table);
    m_timer->start();
}

} // namespace tarnwick
