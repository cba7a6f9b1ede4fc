#include "tests/viewer/ViewerFixture.h"

#include <QString>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace tarnwick::test {

std::map<std::string, std::string> ViewerFixture::Snapshot() const
{
    std::map<std::string, std::string> entries;
    for (const TempTree* tree : {&files, &outside}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree->Root())) {
            const std::string relative = entry.path().string().substr(tree->Root().size() + 1);
            struct stat info {};
            lstat(entry.path().c_str(), &info);
            std::string state = "mode " + std::to_string(info.st_mode) + "\n";
            if (entry.is_regular_file() && !entry.is_symlink())
                state += tree->ReadFile(relative);
            entries[(tree == &files ? "in:" : "out:") + relative] = state;
        }
    }
    return entries;
}

std::string ExpectedDump(const std::string& bytes, int form)
{
    std::string dump;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char text[8];
        if (form == 0) {
            std::snprintf(text, sizeof text, "%X ", byte);
            dump += text;
        } else if (form == 1) {
            dump += std::to_string(byte) + " ";
        } else if (byte == 9 || byte == 10 || byte == 13 || (byte >= 32 && byte <= 126)) {
            dump += static_cast<char>(byte);
        } else if (byte >= 160 && byte <= 254) {
            dump += QString(QChar(byte)).toStdString();
        } else {
            dump += '\x7F';
        }
    }
    return dump;
}

} // namespace tarnwick::test
