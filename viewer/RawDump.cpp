#include "viewer/RawDump.h"

#include "fs/FileSystemService.h"

#include <array>

namespace tarnwick {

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
