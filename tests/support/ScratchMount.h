#pragma once

#include <string>

namespace tarnwick::test {

// A small file system mounted inside a test's tree while it lives, where the
// machine lets the test mount one; otherwise Why() says what stopped it, for
// the test to skip with. Mounts are made in a mount namespace of the test
// program's own, entered at the first mount, so the machine's other
// processes never see them and they go when the program ends.
class ScratchMount {
public:
    // `type` "tmpfs" or "ramfs" with mount options; "bind" with the folder to
    // show there as `options`; or "vfat", "ntfs" or "btrfs" for an image made
    // beside `folder` and mounted there (a loop device, or ntfs-3g for NTFS).
    ScratchMount(const std::string& folder, const std::string& type, const std::string& options);
    ~ScratchMount();

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }

private:
    void MountImage(const std::string& type, const std::string& options);

    std::string m_folder;
    std::string m_image;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace tarnwick::test
