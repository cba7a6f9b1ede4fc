#pragma once

#include "app/Main.h"
#include "tests/support/Jobs.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace tarnwick::test {

// The main window on a temporary drive table (C: on `files`, A: not ready)
// with a scripted desktop, and a folder beside the drive that nothing may change.
class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override;

    void Start();
    TreeNode* Node(const std::string& key);
    // Clicks C: and then each folder down to `path` ("C:\Docs\A").
    TreeNode* Open(const std::string& path);
    ListItem* Item(const std::string& key);
    // A first click on the file's list item, as the user selects a file.
    void Select(const std::string& key);
    // Copy File on `key` after opening its folder.
    void CopyFileOf(const std::string& folder, const std::string& key);
    // The texts of the list's items, in order.
    std::vector<std::string> ListTexts();

    // Snapshots of the drive and of the folder beside it.
    void TakeSnapshots();
    // The drive's snapshot now, to compare with the one taken.
    std::map<std::string, std::string> DriveNow() const { return SnapshotOf(files.Root()); }
    void ExpectOutsideUnchanged() const;

    TempTree files;
    TempTree outside;
    ScriptedDesktop desktop;
    std::unique_ptr<Main> main;
    std::map<std::string, std::string> driveBefore;
    std::map<std::string, std::string> outsideBefore;
};

} // namespace tarnwick::test
