/*
 * Builds a file system over a temporary tree and checks that drive C's root is a folder.
 */
#include "LocalFileSystem.h"
#include "TempTree.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { tarnwick::test::TempTree t; tarnwick::LocalFileSystem fs([&]{return t.Drives();}); EXPECT_TRUE(fs.FolderExists("C:\\")); }
