#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::byteruns {

// A check sum of bytes, to tell later whether they are still what was read:
// four lanes of multiply and exclusive or, as fast as the bytes are read.
inline std::uint64_t SumOf(const char* data, std::size_t size)
{
    constexpr std::uint64_t Prime = 0x9E3779B97F4A7C15ULL;
    std::uint64_t lanes[4] = {size, 0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL};
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word;
            std::memcpy(&word, data + at + 8 * i, 8);
            lanes[i] = (lanes[i] ^ word) * Prime;
            lanes[i] ^= lanes[i] >> 29;
        }
    }
    for (; at < size; ++at)
        lanes[at % 4] = (lanes[at % 4] ^ static_cast<unsigned char>(data[at])) * Prime;
    std::uint64_t sum = 0;
    for (const std::uint64_t lane : lanes)
        sum = (sum ^ lane) * Prime + (sum >> 31);
    return sum;
}

// The first LF or CR in [at, end), or `end`: one pass over the bytes, 64 at
// a time, as fast as a search for either alone.
inline const char* FirstLineByte(const char* at, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const auto ends = [&](const char* p) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
    };
    while (end - at >= 64) {
        const __m128i a = ends(at), b = ends(at + 16), c = ends(at + 32), d = ends(at + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            const __m128i parts[4] = {a, b, c, d};
            for (int i = 0; i < 4; ++i)
                if (const int mask = _mm_movemask_epi8(parts[i]))
                    return at + 16 * i + __builtin_ctz(static_cast<unsigned>(mask));
        }
        at += 64;
    }
    while (end - at >= 16) {
        if (const int mask = _mm_movemask_epi8(ends(at)))
            return at + __builtin_ctz(static_cast<unsigned>(mask));
        at += 16;
    }
#endif
    for (; at < end; ++at)
        if (*at == '\n' || *at == '\r')
            return at;
    return end;
}

// True when the bytes are plain ASCII.
inline bool Ascii(std::string_view bytes)
{
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; at < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return false;
    return true;
}

} // namespace tarnwick::byteruns
