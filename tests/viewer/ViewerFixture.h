#pragma once

#include "fs/LocalFileSystem.h"
#include "tests/support/Jobs.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"
#include "viewer/Viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tarnwick::test {

// A viewer over a temporary tree (drive C:) with a scripted desktop.
class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }

    std::unique_ptr<Viewer> Open()
    {
        return std::make_unique<Viewer>(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
    }

    // Every file below the tree's root and one folder outside it, with its
    // contents and mode, to compare before and after a write; a file above
    // BigFile bytes by its size and a digest of its bytes, read in blocks.
    std::map<std::string, std::string> Snapshot() const;

    static constexpr std::int64_t BigFile = 64ll * 1024 * 1024;

    TempTree files;
    TempTree outside;
    ScriptedDesktop desktop;
};

// The size of the file and a digest of its bytes, read a block at a time.
std::string DigestOf(const std::string& path);

// The bytes a dump of `bytes` shows in `form`, written out independently.
std::string ExpectedDump(const std::string& bytes, int form);

} // namespace tarnwick::test
