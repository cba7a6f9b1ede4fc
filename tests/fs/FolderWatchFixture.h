#pragma once

// A folder watch with what each of its keys heard, for the folder watch's tests.
#include "fs/FolderWatch.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tarnwick::test {

class FolderWatchFixture : public ::testing::Test {
protected:
    FolderWatchFixture() { Hear(*m_watch); }

    // Gathers what `watch` reports into m_heard.
    void Hear(FolderWatch& watch)
    {
        watch.Changed = [this](const std::vector<FolderChange>& changes) {
            for (const FolderChange& change : changes) {
                FolderChange& heard = m_heard[change.Folder];
                heard.Folder = change.Folder;
                heard.Files = heard.Files || change.Files;
                heard.Folders = heard.Folders || change.Folders;
                heard.Gone = heard.Gone || change.Gone;
            }
        };
    }

    // Runs the event loop until `done` holds, or for 5 s.
    template <class Done>
    static bool YieldUntil(Done done)
    {
        const QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return done();
    }

    // What each key heard once `key` heard something, or after 5 s.
    std::map<std::string, FolderChange> HeardBy(const std::string& key)
    {
        YieldUntil([&] { return m_heard.count(key) != 0; });
        // Anything of the same batch is in; a later one has had its chance.
        QCoreApplication::processEvents();
        return std::exchange(m_heard, {});
    }

    // Watches these keys, once every drive has answered (5 s at most).
    void WatchOnly(const std::map<std::string, std::string>& keyToDisk,
                   const std::map<std::string, std::string>& foldersOnly = {})
    {
        m_watch->WatchOnly(keyToDisk, foldersOnly);
        EXPECT_TRUE(YieldUntil([&] { return m_watch->Settled(); }));
    }

    static std::string What(const std::map<std::string, FolderChange>& heard)
    {
        std::string text;
        for (const auto& [key, change] : heard)
            text += key + (change.Files ? " files" : "") + (change.Folders ? " folders" : "") + (change.Gone ? " gone" : "") + "; ";
        return text;
    }

    // A folder made an hour ago: what it hears is what happens from now on.
    std::string OldDir(const std::string& relative)
    {
        const std::string folder = m_tree.CreateDir(relative);
        std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        return folder;
    }

    // The watch's notifier and timer need the application made before them.
    static std::unique_ptr<QCoreApplication> Application()
    {
        static int argc = 1;
        static char name[] = "test_fs";
        static char* argv[] = {name, nullptr};
        return QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
    }

    std::unique_ptr<QCoreApplication> m_application = Application();
    TempTree m_tree;
    std::unique_ptr<FolderWatch> m_watch = std::make_unique<FolderWatch>(20);
    std::map<std::string, FolderChange> m_heard;
};

} // namespace tarnwick::test
