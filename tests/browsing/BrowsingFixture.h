#pragma once

#include "app/Main.h"
#include "tests/support/Jobs.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarnwick::test {

// Makes a sparse file of `size` bytes (no blocks on disk).
void MakeSparseFile(const std::string& diskPath, std::uint64_t size);

// The main window on a temporary drive table (C: on `files`, A: not ready),
// with a scripted desktop. Folders named in `Unreadable` fail to list, as a
// folder the user may not read does.
class BrowsingTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::unique_ptr<Main> Start();
    // The node with this key, failing the test when there is none.
    TreeNode* Node(const std::string& key);
    // Clicks C: and then each folder down to `path` ("C:\Docs\A").
    TreeNode* Open(const std::string& path);
    ListItem* Item(const std::string& key);
    // Each child's key and text, and how many children each child has.
    std::vector<std::string> Children(TreeNode* node);

    TempTree files;
    TempTree outside; // a folder beside the drive, which nothing may change
    ScriptedDesktop desktop;
    std::set<std::string> Unreadable;
    std::unique_ptr<Main> main;
};

} // namespace tarnwick::test
