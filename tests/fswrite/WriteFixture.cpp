#include "tests/fswrite/WriteFixture.h"

#include <dirent.h>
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

} // namespace tarnwick::test
