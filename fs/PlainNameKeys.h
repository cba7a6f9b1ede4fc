#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QCollator;

namespace tarnwick {

// A sort key of its own for plain names (printable ASCII) whose byte order
// is the collator's order of those names, made far faster than the
// collator's: each character becomes its rank among the printable characters
// as the collator orders them, and a run of digits becomes its number (its
// length without leading zeros, then its digits). It holds only where the
// locale gives these characters no rules of their own (English, say), so it
// is made only after the collator agrees with it on a table of characters
// and tricky names.
class PlainNameKeys {
public:
    // Null when the collator orders plain names in a way these keys cannot give.
    static std::unique_ptr<PlainNameKeys> For(const QCollator& collator);

    // Appends the key of `name` to `key`; false, with `key` as it was, for a
    // name that is not plain.
    bool Append(std::string_view name, std::string& key) const;

private:
    PlainNameKeys() = default;

    // 0 for a character that is not plain.
    std::array<std::uint8_t, 128> m_rank{};
    std::uint8_t m_number = 0;
};

} // namespace tarnwick
