/*
 * Mounts a scratch file system on a test folder for as long as a ScratchMount lives: tmpfs or
 * ramfs directly, a bind mount of another folder, or an image file made and formatted by outside
 * tools and then mounted. Before any mount the process enters a private mount namespace, once;
 * that outcome is cached, so a failure there stops every later mount with the same reason. Image
 * recipes run shell commands through Run, and their captured output becomes the Why() text on
 * failure. The destructor unmounts, falls back to a lazy detach, and deletes the image.
 */
#include "tests/support/ScratchMount.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tarnwick::test {

namespace {

// Runs a command line of the test's own making; gives its output when it fails.
bool Run(const std::string& command, std::string& output)
{
    // Appending 2>&1 folds the error stream into the captured text, so a failed command reports
    // its reason.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        output = "cannot run " + command;
        return false;
    }
    char buffer[512];
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose gives the command's exit status, and only a zero status counts as success.
    return pclose(pipe) == 0;
}

// Moves the test program into a mount namespace of its own, once, with
// every mount private to it; gives what stopped it, or an empty text.
const std::string& PrivateNamespace()
{
    // As a function-local static the lambda runs once per process; later calls return the same
    // text, so a failed unshare is reported again without being retried.
    static const std::string why = [] {
        if (unshare(CLONE_NEWNS) != 0)
            return std::string("cannot make a private mount namespace: ") + std::strerror(errno);
        // Without making "/" recursively private, mounts made here could still propagate to mounts
        // shared with the parent namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        return std::string();
    }();
    return why;
}

} // namespace

ScratchMount::ScratchMount(const std::string& folder, const std::string& type, const std::string& options)
    : m_folder(folder)
{
    // The folder is made first, so it exists even when no mount follows.
    std::filesystem::create_directories(folder);
    if (!PrivateNamespace().empty()) {
        m_why = PrivateNamespace();
        return;
    }
    // For a bind mount, options holds the source folder, not mount options.
    if (type == "bind") {
        m_mounted = mount(options.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!m_mounted)
            m_why = "cannot bind-mount " + options + ": " + std::strerror(errno);
        return;
    }
    if (type == "tmpfs" || type == "ramfs") {
        // The type also serves as the source name, and options are passed as the mount's data
        // string.
        m_mounted = mount(type.c_str(), folder.c_str(), type.c_str(), 0, options.c_str()) == 0;
        if (!m_mounted)
            m_why = "cannot mount " + type + ": " + std::strerror(errno);
        return;
    }
    MountImage(type, options);
}

void ScratchMount::MountImage(const std::string& type, const std::string& options)
{
    struct Recipe {
        const char* type;
        const char* size;
        const char* make;   // makes the file system in the image
        const char* mount;  // mounts the image (before the image and folder are appended)
    };
    static const Recipe recipes[] = {
        {"vfat", "8M", "mkfs.vfat", "mount -t vfat -o loop"},
        {"ntfs", "16M", "mkntfs -F -f -q", "ntfs-3g"},
        {"btrfs", "120M", "mkfs.btrfs -q", "mount -t btrfs -o loop"},
    };
    const Recipe* recipe = nullptr;
    for (const Recipe& candidate : recipes) {
        if (type == candidate.type)
            recipe = &candidate;
    }
    if (!recipe) {
        m_why = "no recipe for a " + type + " file system";
        return;
    }

    // The image sits beside the folder: folder "/tmp/x/disk" gives "/tmp/x/disk.img".
    m_image = m_folder + ".img";
    std::string output;
    // truncate makes a file of the recipe's size and the make command formats it; && skips
    // formatting when truncate fails.
    if (!Run("truncate -s " + std::string(recipe->size) + " '" + m_image + "' && " + recipe->make + " '" + m_image
                 + "'",
             output)) {
        m_why = "cannot make a " + type + " image: " + output;
        return;
    }
    std::string command = recipe->mount;
    if (!options.empty())
        command += (type == "ntfs" ? " -o " : ",") + options;
    m_mounted = Run(command + " '" + m_image + "' '" + m_folder + "'", output);
    if (!m_mounted)
        m_why = "cannot mount a " + type + " image: " + output;
}

ScratchMount::~ScratchMount()
{
    // When a plain unmount fails, a lazy detach takes the mount out of the tree so the folder is
    // freed once nothing uses it.
    if (m_mounted && umount2(m_folder.c_str(), 0) != 0)
        umount2(m_folder.c_str(), MNT_DETACH);
    // m_image is set before the image is made, so a failed format still has its file removed.
    if (!m_image.empty())
        unlink(m_image.c_str());
}

} // namespace tarnwick::test
