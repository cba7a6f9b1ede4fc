#pragma once

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace tarnwick {

// Tells when volumes are mounted or unmounted: the kernel marks the mount
// table (/proc/self/mountinfo) with POLLPRI when it changes, and the desktop's
// network mounts come and go as folders under $XDG_RUNTIME_DIR/gvfs. No timer
// polls; a burst of changes gives one report shortly after.
class MountWatch {
public:
    // `mountTable` is the file to watch, `gvfs` the desktop's network mount
    // folder ("" for none).
    explicit MountWatch(const std::string& mountTable = "/proc/self/mountinfo", const std::string& gvfs = GvfsFolder(),
                        int batchMs = 200);
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    // "$XDG_RUNTIME_DIR/gvfs", or "" when the variable is not set.
    static std::string GvfsFolder();

    // Reports again shortly, for a receiver that cannot look yet.
    void Postpone();

    // The mounts changed.
    std::function<void()> Changed;

private:
    void TableMarked();

    int m_table = -1;
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_tableNotifier;
    std::unique_ptr<QSocketNotifier> m_gvfsNotifier;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace tarnwick
