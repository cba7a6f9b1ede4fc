/*
 * Decodes an attribute number into eight flags by a subtractive cascade, after a range check that
 * rejects anything outside 16 bits with Overflow.
 */
#include "common/AttributeCascade.h"

#include "common/PlatformError.h"

namespace tarnwick {

CascadedAttributes AttributeCascade(std::int64_t value)
{
    if (value < INT16_MIN || value > INT16_MAX)
        throw PlatformError(Overflow);
    int rest = static_cast<int>(value);
    auto take = [&rest](int threshold) {
        if (rest < threshold)
            return false;
        rest -= threshold;
        return true;
    };
    CascadedAttributes bits;
    // Each threshold is taken at most once, so 200 gives Compressed, Shortcut and Volume, while a
    // negative value leaves every flag false.
    bits.Compressed = take(128);
    bits.Shortcut = take(64);
    bits.Archive = take(32);
    bits.Directory = take(16);
    bits.Volume = take(8);
    bits.System = take(4);
    bits.Hidden = take(2);
    bits.ReadOnly = take(1);
    return bits;
}

} // namespace tarnwick
