#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class QCollator;

namespace tarnwick {

class PlainNameKeys;

// The order in which names are shown, the one rule the folder tree and the
// file list both follow: as people read them, with letter case ignored,
// digits taken as numbers ("a2" before "a10") and letters and accents ordered
// by the user's locale. Names that differ only in case follow in byte order,
// so no two different names ever count as equal.
class NameOrder {
public:
    // By the user's locale; a locale with no collation of its own ("C",
    // "POSIX") would order by bytes, so it reads names by the common order of
    // English instead.
    NameOrder();
    // By the named locale ("sv_SE", "de_DE").
    explicit NameOrder(const std::string& locale);
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // True when `a` is shown before `b`.
    bool Before(const std::string& a, const std::string& b) const;
    // The positions 0..count-1 in the order their names are shown; `nameAt`
    // gives the name at a position. Each name's sort key is made once; for
    // many names the keys are made on several threads, which call `nameAt`
    // at the same time.
    std::vector<std::size_t> Order(std::size_t count, const std::function<std::string(std::size_t)>& nameAt) const;
    // The same without a copy of each name: `nameAt` gives a view of a name
    // that stays as it is until the call returns.
    std::vector<std::size_t> OrderViews(std::size_t count,
                                        const std::function<std::string_view(std::size_t)>& nameAt) const;

    // Whether plain names (printable ASCII) take keys of their own, far
    // cheaper than the collator's: under a locale that gives them no rules
    // of their own, once the collator agreed with those keys.
    bool PlainKeys() const { return m_plain != nullptr; }

    // Sorts `items` by the names `nameOf` gives them.
    template <typename T, typename NameOf>
    void Sort(std::vector<T>& items, NameOf nameOf) const
    {
        std::vector<std::size_t> order;
        // Names the items hold are read in place; names made on the way are copied.
        if constexpr (std::is_lvalue_reference_v<decltype(nameOf(items.front()))>)
            order = OrderViews(items.size(), [&](std::size_t i) -> std::string_view { return nameOf(items[i]); });
        else
            order = Order(items.size(), [&](std::size_t i) { return nameOf(items[i]); });
        std::vector<T> sorted;
        sorted.reserve(items.size());
        for (std::size_t position : order)
            sorted.push_back(std::move(items[position]));
        items = std::move(sorted);
    }

private:
    std::unique_ptr<QCollator> m_collator;
    // Keys of its own for plain names, where the locale allows them.
    std::unique_ptr<PlainNameKeys> m_plain;
};

} // namespace tarnwick
