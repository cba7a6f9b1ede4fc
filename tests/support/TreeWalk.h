#pragma once

#include "tests/support/Jobs.h"
#include "toolkit/TreeView.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::test {

// The node of `window`'s tree with the key `key`; a test fails where it is missing.
template <class Window>
TreeNode* NodeOf(Window& window, const std::string& key)
{
    TreeNode* node = window.Tree.Nodes.Find(key);
    EXPECT_NE(node, nullptr) << key;
    return node;
}

// Opens `window`'s tree down to the folder at `path` ("C:\A\B"), clicking
// its drive's root and each folder on the way as a user would, so each
// click lists that folder; each click's answers come before the next. Returns the folder's node, or null (and the test
// fails) where a node on the way is missing.
template <class Window>
TreeNode* OpenInTree(Window& window, const std::string& path)
{
    std::string key = path.substr(0, 2);
    TreeNode* node = NodeOf(window, key);
    if (!node)
        return nullptr;
    window.Tree_NodeClick(node);
    Settle(window);
    std::size_t from = 3;
    while (from <= path.size() && path.size() > 3) {
        const std::size_t to = path.find('\\', from);
        key += "\\" + path.substr(from, to == std::string::npos ? std::string::npos : to - from);
        node = NodeOf(window, key);
        if (!node)
            return nullptr;
        window.Tree_NodeClick(node);
        Settle(window);
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    return node;
}

} // namespace tarnwick::test
