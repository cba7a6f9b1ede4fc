#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

// A file's bytes as pieces: runs of zeros (holes) and bytes of their own, so
// that a file of gigabytes is made and checked without holding it.
struct Piece {
    std::uint64_t Zeros = 0;
    std::string Bytes;
};

std::uint64_t SizeOf(const std::vector<Piece>& pieces);
// Writes the pieces, the zeros as holes.
void WritePieces(const std::string& path, const std::vector<Piece>& pieces);
// Compares the file with the pieces a block at a time; empty when equal,
// else where they first differ.
std::string Differs(const std::string& path, const std::vector<Piece>& pieces);
// True, with a reason when not, when the folder keeps holes and has room.
bool HolesKept(const std::string& path, std::string& why);

} // namespace tarnwick::test
