#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

class BinaryFile;

// The forms a raw dump shows its bytes in.
enum RawForm : std::int16_t { HexForm = 0, DecimalForm = 1, TextForm = 2 };

// The bytes a dump reads at a time before it yields.
inline constexpr std::size_t RawGroupSize = 1025;

// Appends one byte to a dump: upper-case hexadecimal and a blank ("FF "),
// decimal and a blank ("255 "), or for any other form the byte as a character
// (tab, LF, CR, the printable ASCII bytes and 160 to 254 as the Latin-1
// characters of the same codes, every other byte as the character 0x7F).
void AppendDumpByte(std::string& dump, std::uint8_t byte, std::int16_t form);

// Reads the group of up to RawGroupSize bytes after `position` (the count of
// bytes read so far) and appends those that exist. The position moves on by
// one for each byte asked for, the missing one that ends the file included.
void ReadDumpGroup(BinaryFile& file, std::uint64_t& position, std::string& dump, std::int16_t form);

} // namespace tarnwick
