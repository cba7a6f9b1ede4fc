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

// Where the dump's scroll bar (minimum 1, 16-bit values) leads in a file of
// `length` bytes. The bar at its minimum shows the first window from the
// file's first byte; every other value v shows six groups from kilobyte
// StartOf(v) on, and the maximum reaches the file's last byte. A file whose
// kilobytes do not fit the bar's 16 bits takes several kilobytes a step.
struct RawBarScale {
    std::int16_t Max = 1;
    std::int64_t KilobytesPerStep = 1;
    // The kilobyte the last window starts at.
    std::int64_t LastStart = 1;

    // The kilobyte the window of bar value `value` starts at; 0 at the top.
    std::int64_t StartOf(std::int32_t value) const;
    // The groups a window below the top reads: six, or as many as reach the
    // next step's window when a step spans more kilobytes than that.
    std::int64_t Groups() const { return KilobytesPerStep > 6 ? KilobytesPerStep : 6; }
};

RawBarScale ScaleRawBar(std::uint64_t length);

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
