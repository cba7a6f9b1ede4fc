/*
 * Reduces files and bytes to strings that tests can compare: DigestOf gives a file's size and
 * hash, Snapshot records both temporary trees by mode and contents, and ExpectedDump renders bytes
 * as a dump shows them. Snapshot digests only files above BigFile, reading them in 1 MiB blocks.
 */
#include "tests/viewer/ViewerFixture.h"

#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tarnwick::test {

std::string DigestOf(const std::string& path)
{
    // FNV-1a over the bytes, read a block at a time.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    std::uint64_t size = 0;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // A short last block sets the fail bit but still has a nonzero gcount, so it is hashed; the
    // next read gets nothing and ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        // Eight bytes a step, then the rest one by one.
        std::size_t i = 0;
        // With 20 bytes read, two eight-byte words are folded in, then bytes 16 to 19 one at a
        // time.
        for (; i + 8 <= got; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, block.data() + i, 8);
            hash = (hash ^ word) * 0x100000001B3ULL;
        }
        for (; i < got; ++i)
            hash = (hash ^ static_cast<unsigned char>(block[i])) * 0x100000001B3ULL;
        size += got;
    }
    return std::to_string(size) + " bytes, hash " + std::to_string(hash);
}

std::map<std::string, std::string> ViewerFixture::Snapshot() const
{
    std::map<std::string, std::string> entries;
    for (const TempTree* tree : {&files, &outside}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree->Root())) {
            const std::string relative = entry.path().string().substr(tree->Root().size() + 1);
            struct stat info {};
            // lstat records a symbolic link's own mode rather than its target's.
            lstat(entry.path().c_str(), &info);
            std::string state = "mode " + std::to_string(info.st_mode) + "\n";
            // Directories and links record only their mode.
            if (entry.is_regular_file() && !entry.is_symlink())
                state += info.st_size > BigFile ? DigestOf(entry.path().string()) : tree->ReadFile(relative);
            // The prefix keeps one relative path in the two trees apart.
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
        // Form 0 gives unpadded upper-case hex, so byte 10 gives "A ".
        if (form == 0) {
            std::snprintf(text, sizeof text, "%X ", byte);
            dump += text;
        } else if (form == 1) {
            dump += std::to_string(byte) + " ";
        } else if (byte == 9 || byte == 10 || byte == 13 || (byte >= 32 && byte <= 126)) {
            dump += static_cast<char>(byte);
        } else if (byte >= 160 && byte <= 254) {
            // This is the Latin-1 character of that code, written as UTF-8, so byte 0xE9 gives two
            // bytes.
            dump += QString(QChar(byte)).toStdString();
        } else {
            // Byte 255 and control bytes other than tab, LF and CR all become 0x7F.
            dump += '\x7F';
        }
    }
    return dump;
}

} // namespace tarnwick::test
