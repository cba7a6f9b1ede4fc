#pragma once

#include "copyqueue/Copy.h"
#include "copyqueue/CopyMan.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

// A desktop that records message boxes (answering OK) and beeps, and lets a
// test act on each beep.
class RecordingDesktop final : public Desktop {
public:
    std::vector<std::string> Messages;
    int Beeps = 0;
    std::function<void()> OnBeep;

    MsgResult MsgBox(const std::string& prompt, MsgButtons, const std::string& = "") override
    {
        Messages.push_back(prompt);
        return MsgResult::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    void Launch(const std::string&, const std::vector<std::string>&, WindowStyle) override {}
    void Beep() override
    {
        ++Beeps;
        if (OnBeep)
            OnBeep();
    }
    void EndProgram() override {}
};

// A temporary tree holding drive C: ("drive", with the folders "src" and
// "dst") and a folder outside the drive; the drive's readiness can be
// switched while a copy runs.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A service factory on this tree's drive table, read afresh on each look.
    FileSystemFactory Factory();
    // Starts the strip's copy and serves events until it has ended (or
    // stepped back, or was abandoned), as the copy's owner would see it.
    static void RunCopy(Copy& job);
    // One tick of the manager, then events until the copy it started ends.
    static void Tick(CopyMan& man);
    // `size` bytes whose every block differs from its neighbours.
    static std::string Pattern(std::size_t size, unsigned seed = 1);
    // Every entry below the tree (drive and outside folder) with its contents.
    std::map<std::string, std::string> Snapshot() const;
    // The snapshot before, with `changes` applied (no value removes the entry).
    using Changes = std::map<std::string, std::optional<std::string>>;
    static std::map<std::string, std::string> With(std::map<std::string, std::string> before,
                                                   const Changes& changes);

    TempTree m_tree;
    std::shared_ptr<bool> m_ready = std::make_shared<bool>(true);
    // Called each time a service reads the drive table: a job looks at its
    // destination drive after its first block and then once per run of the
    // event loop.
    std::shared_ptr<std::function<void()>> m_onDriveLook = std::make_shared<std::function<void()>>();
    RecordingDesktop m_desktop;
};

} // namespace tarnwick::test
