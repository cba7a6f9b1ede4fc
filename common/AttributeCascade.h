#pragma once

#include <cstdint>

namespace tarnwick {

// The bits an attribute value decodes to. Every decoder in the program uses
// this one cascade, so they all agree on odd values.
struct CascadedAttributes {
    bool Compressed = false; // 128
    bool Shortcut = false;   // 64
    bool Archive = false;    // 32
    bool Directory = false;  // 16
    bool Volume = false;     // 8
    bool System = false;     // 4
    bool Hidden = false;     // 2
    bool ReadOnly = false;   // 1

    bool operator==(const CascadedAttributes&) const = default;
};

// Takes the value as a 16-bit signed integer and, for 128, 64, ... 1 in turn,
// counts a value at least that large as having the bit and subtracts it once.
// A value that does not fit in 16 bits fails with 6 "Overflow".
CascadedAttributes AttributeCascade(std::int64_t value);

} // namespace tarnwick
