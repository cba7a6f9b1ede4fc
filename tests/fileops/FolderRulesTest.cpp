// The two rules the folder commands apply before they touch the disk: a
// folder paste's "is the target inside the copied folder" test on whole path
// components, and the name check of Create.
#include "app/FolderRules.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(FolderRulesTest, AFolderLiesWithinAnotherByWholeComponents)
{
    struct Case {
        const char* folder;
        const char* container;
        bool ignoreCase;
        bool within;
    };
    const Case cases[] = {
        {"C:\\A\\", "C:\\A", false, true},           // the folder itself
        {"C:\\A", "C:\\A\\", false, true},
        {"C:\\A\\B\\", "C:\\A", false, true},        // a child
        {"C:\\A\\B\\C\\D", "C:\\A", false, true},    // deeper
        {"C:\\AB\\", "C:\\A", false, false},         // the name merely starts the same
        {"C:\\B\\A\\", "C:\\A", false, false},       // the name appears further down
        {"C:\\X\\C:\\A", "C:\\A", false, false},
        {"C:\\", "C:\\A", false, false},             // a parent is not inside
        {"C:\\A\\", "C:", false, true},              // everything lies in a drive's root
        {"C:\\", "C:", false, true},
        {"D:\\A\\", "C:\\A", false, false},          // another drive
        {"c:\\A\\", "C:\\A", false, true},           // drive letters have no case
        {"C:\\a\\B", "C:\\A", false, false},         // names do, on a case-sensitive system
        {"C:\\a\\B", "C:\\A", true, true},
        {"C:\\ab", "C:\\A", true, false},
        {"C:\\A\\\\B", "C:\\A", false, true},        // a doubled separator counts once
        {"C:/A/B/", "C:\\A", false, true},
        {"C:\\A\\..\\B\\", "C:\\A", false, false},   // ".." leaves the folder
        {"C:\\B\\..\\A\\x", "C:\\A", false, true},
        {"", "C:\\A", false, false},                 // no drive: lies in nothing
        {"C:\\A", "", false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.folder) + " in " + each.container + (each.ignoreCase ? " ignoring case" : ""));
        EXPECT_EQ(FolderLiesWithin(each.folder, each.container, each.ignoreCase), each.within);
    }
}

TEST(FolderRulesTest, CreateTakesOneNameForTheCurrentFolderAlone)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"New Folder", true},
        {"a", true},
        {" padded ", true},
        {"...", true},
        {"name.with.dots", true},
        {"", false},
        {"   ", false},
        {"\t", false},
        {".", false},
        {"..", false},
        {"..\\Escape", false},
        {"a\\b", false},
        {"a/b", false},
        {"\\", false},
        {"/tmp", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE("'" + each.name + "'");
        EXPECT_EQ(IsNewFolderName(each.name), each.accepted);
    }
}

} // namespace
} // namespace tarnwick
