#include "viewer/RawDump.h"

#include "fs/FileSystemService.h"

#include <algorithm>
#include <array>

namespace tarnwick {

RawBarScale ScaleRawBar(std::uint64_t length)
{
    RawBarScale scale;
    // The first window (5125 bytes) holds the whole file.
    if (length <= 5125)
        return scale;
    // A window from kilobyte v holds 6150 bytes: the last one starts where it
    // reaches the file's end, past the first window's kilobyte.
    std::int64_t last = static_cast<std::int64_t>(length / 1024) - 5;
    if (length <= 20480) {
        const auto beyond = static_cast<std::int64_t>(length) - 6150;
        last = std::max<std::int64_t>(2, (beyond + 1023) / 1024);
    }
    scale.LastStart = last;
    if (last <= 32767) {
        scale.Max = static_cast<std::int16_t>(last);
        return scale;
    }
    // Too many kilobytes for 16 bits: value 2 starts where the first window
    // ends (kilobyte 5) and each step after it spans several kilobytes.
    scale.KilobytesPerStep = std::max<std::int64_t>(2, (last - 5 + 32764) / 32765);
    scale.Max = static_cast<std::int16_t>(2 + (last - 5 + scale.KilobytesPerStep - 1) / scale.KilobytesPerStep);
    return scale;
}

std::int64_t RawBarScale::StartOf(std::int32_t value) const
{
    if (value <= 1)
        return 0;
    if (KilobytesPerStep == 1)
        return std::min<std::int64_t>(value, LastStart);
    return std::min<std::int64_t>(5 + (value - 2) * KilobytesPerStep, LastStart);
}

void AppendDumpByte(std::string& dump, std::uint8_t byte, std::int16_t form)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    switch (form) {
    case HexForm:
        if (byte >= 16)
            dump += Digits[byte >> 4];
        dump += Digits[byte & 15];
        dump += ' ';
        return;
    case DecimalForm:
        if (byte >= 100)
            dump += static_cast<char>('0' + byte / 100);
        if (byte >= 10)
            dump += static_cast<char>('0' + byte / 10 % 10);
        dump += static_cast<char>('0' + byte % 10);
        dump += ' ';
        return;
    default:
        break;
    }
    const bool shown = byte == 9 || byte == 10 || byte == 13 || (byte >= 32 && byte <= 126) || (byte >= 160 && byte <= 254);
    if (!shown) {
        dump += '\x7F';
    } else if (byte < 0x80) {
        dump += static_cast<char>(byte);
    } else {
        // Latin-1 code points in UTF-8: two bytes.
        dump += static_cast<char>(0xC0 | (byte >> 6));
        dump += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

void ReadDumpGroup(BinaryFile& file, std::uint64_t& position, std::string& dump, std::int16_t form)
{
    std::array<std::uint8_t, RawGroupSize> bytes;
    const std::size_t got = file.Read(position + 1, bytes.data(), bytes.size());
    for (std::size_t i = 0; i < got; ++i)
        AppendDumpByte(dump, bytes[i], form);
    position += got < bytes.size() ? got + 1 : got;
}

} // namespace tarnwick
