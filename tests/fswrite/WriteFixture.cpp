#include "WriteFixture.h"

#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tarnwick::test {

std::vector<std::string> WriteTest::Names(const std::string& relative) const
{
    std::vector<std::string> names;
    DIR* dir = opendir(m_tree.Disk(relative).c_str());
    if (!dir) {
        ADD_FAILURE() << "cannot list " << relative;
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Runs a shell command; gives its output when it fails.
bool Run(const std::string& command, std::string& output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        output = "cannot run " + command;
        return false;
    }
    char buffer[512];
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return pclose(pipe) == 0;
}

} // namespace

ScratchMount::ScratchMount(const std::string& folder, const std::string& type, const std::string& options)
    : m_folder(folder)
{
    std::filesystem::create_directories(folder);
    if (type == "bind") {
        m_mounted = mount(options.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!m_mounted)
            m_why = "cannot bind-mount " + options + ": " + std::strerror(errno);
        return;
    }
    if (type != "vfat") {
        m_mounted = mount(type.c_str(), folder.c_str(), type.c_str(), 0, options.c_str()) == 0;
        if (!m_mounted)
            m_why = "cannot mount " + type + ": " + std::strerror(errno);
        return;
    }
    m_image = folder + ".img";
    std::string output;
    if (!Run("truncate -s 8M '" + m_image + "' && mkfs.vfat '" + m_image + "'", output)) {
        m_why = "cannot make a FAT image: " + output;
        return;
    }
    m_mounted = Run("mount -t vfat -o loop" + (options.empty() ? "" : "," + options) + " '" + m_image + "' '"
                        + folder + "'",
                    output);
    if (!m_mounted)
        m_why = "cannot mount a FAT image through a loop device: " + output;
}

ScratchMount::~ScratchMount()
{
    if (m_mounted && umount2(m_folder.c_str(), 0) != 0)
        umount2(m_folder.c_str(), MNT_DETACH);
    if (!m_image.empty())
        unlink(m_image.c_str());
}

} // namespace tarnwick::test
