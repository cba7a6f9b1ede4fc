#pragma once

#include <memory>

namespace tarnwick {

// True when `a` and `b` are the life of one object still there: a click
// that comes again to the very item or node clicked last, not merely to one
// at its index in another listing.
inline bool SameObject(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b)
{
    // Both still there, and neither comes before the other.
    return !a.expired() && !b.expired() && !a.owner_before(b) && !b.owner_before(a);
}

} // namespace tarnwick
