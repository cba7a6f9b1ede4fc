/*
 * Builds and checks test files of any size from pieces without holding them in memory. WritePieces
 * seeks past each run of zeros so that run stays a hole, then truncates to SizeOf so that trailing
 * zeros count too. Differs reads the file back in 1 MiB blocks and reports the first byte that
 * differs or where the two lengths part. HolesKept stats the written file, so it must be called
 * after WritePieces.
 */
#include "tests/viewer/FilePieces.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace tarnwick::test {

std::uint64_t SizeOf(const std::vector<Piece>& pieces)
{
    std::uint64_t size = 0;
    for (const Piece& piece : pieces)
        size += piece.Zeros + piece.Bytes.size();
    return size;
}

void WritePieces(const std::string& path, const std::vector<Piece>& pieces)
{
    {
        // The stream lives in its own scope so that it is flushed and closed before truncate sets
        // the length on the same path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::uint64_t at = 0;
        for (const Piece& piece : pieces) {
            at += piece.Zeros;
            // Seeking past the zeros instead of writing them leaves a hole once later bytes are
            // written.
            out.seekp(static_cast<std::streamoff>(at));
            out.write(piece.Bytes.data(), static_cast<std::streamsize>(piece.Bytes.size()));
            at += piece.Bytes.size();
        }
    }
    // The zeros of a last piece are only skipped, never written, so truncate supplies them: pieces
    // {Zeros 10, ""} write nothing and truncate makes the file 10 bytes.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(SizeOf(pieces))), 0);
}

std::string Differs(const std::string& path, const std::vector<Piece>& pieces)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t at = 0;
    const auto compare = [&](std::uint64_t zeros, const std::string& bytes) -> std::string {
        std::uint64_t left = zeros;
        std::size_t used = 0;
        while (left > 0 || used < bytes.size()) {
            // The zeros of a piece are read before its bytes, and no read is larger than one
            // block.
            const std::size_t want = left > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()))
                                              : std::min(bytes.size() - used, block.size());
            in.read(block.data(), static_cast<std::streamsize>(want));
            // A short read means the file ended before the pieces did; the offset reported is how
            // far the file reached.
            if (static_cast<std::size_t>(in.gcount()) != want)
                return "the file ends early, at " + std::to_string(at + static_cast<std::uint64_t>(in.gcount()));
            for (std::size_t i = 0; i < want; ++i) {
                const char expected = left > 0 ? '\0' : bytes[used + i];
                if (block[i] != expected)
                    return "byte " + std::to_string(at + i) + " differs";
            }
            at += want;
            if (left > 0)
                left -= want;
            else
                used += want;
        }
        return {};
    };
    for (const Piece& piece : pieces) {
        if (std::string why = compare(piece.Zeros, piece.Bytes); !why.empty())
            return why;
    }
    // Once every piece matches, any byte still left makes the file too long.
    if (in.peek() != std::char_traits<char>::eof())
        return "the file goes on past " + std::to_string(at);
    return {};
}

bool HolesKept(const std::string& path, std::string& why)
{
    struct stat info {};
    // st_blocks counts 512-byte units; an allocation above 256 MiB is taken to mean the holes were
    // filled with real blocks.
    if (stat(path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_blocks) * 512 > 256ull << 20) {
        why = "the temporary file system does not keep holes";
        return false;
    }
    struct statvfs room {};
    if (statvfs(path.c_str(), &room) != 0 || static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < 1ull << 30) {
        why = "the temporary file system has less than 1 GB free";
        return false;
    }
    return true;
}

} // namespace tarnwick::test
