#pragma once

#include "common/PlatformError.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnwick {

// The keys of a collection's items (the list's items, the tree's nodes): a
// key is unique among them unless it is empty, which an item may leave
// unset. Holds views of the items' own keys, so a collection of 100,000
// items keeps each key once; an item's key must therefore live as long as
// the item is indexed, at the same place.
template <class Item>
class KeyIndex {
public:
    // Fails with 35602 "Key is not unique in collection" when `key` is taken.
    void CheckFree(std::string_view key) const
    {
        if (!key.empty() && m_keys.count(key))
            throw PlatformError(35602, "Key is not unique in collection");
    }
    // Indexes `item` under its own key `ownKey`; an empty key is not indexed.
    void Add(const std::string& ownKey, Item* item)
    {
        if (!ownKey.empty())
            m_keys.emplace(ownKey, item);
    }
    // Indexes `item` under its own key, failing with 35602 when the key is
    // taken: one look-up where CheckFree and Add take two.
    void AddFree(const std::string& ownKey, Item* item)
    {
        if (!ownKey.empty() && !m_keys.emplace(ownKey, item).second)
            throw PlatformError(35602, "Key is not unique in collection");
    }
    void Remove(const std::string& ownKey)
    {
        if (!ownKey.empty())
            m_keys.erase(ownKey);
    }
    // Gives `item` the key `key` in place of its own key `ownKey`.
    void Rekey(Item* item, std::string& ownKey, const std::string& key)
    {
        if (key == ownKey)
            return;
        CheckFree(key);
        // The index holds a view of the old key: it goes before the key changes.
        Remove(ownKey);
        ownKey = key;
        Add(ownKey, item);
    }
    Item* Find(std::string_view key) const
    {
        const auto found = m_keys.find(key);
        return found == m_keys.end() ? nullptr : found->second;
    }
    void Clear() { m_keys.clear(); }
    // Makes room for `count` keys in all.
    void Reserve(std::size_t count) { m_keys.reserve(count); }

private:
    std::unordered_map<std::string_view, Item*> m_keys;
};

} // namespace tarnwick
