#pragma once

#include "fs/FileSystemService.h"

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tarnwick {

// The window's looks at the disk (a drive's readiness, a folder's
// subfolders, a listing, a file's size), each run on a thread of the drive it
// looks at, so that the window's thread never waits for a disk: a share that
// takes long to answer, or never answers, holds its own drive's calls and no
// others. Each drive's thread makes its own service with the window's factory
// and runs its calls one after the other; the answer comes back to the
// window's thread through the event loop. A test's fault hook on the window's
// thread goes with the calls (it must be safe on those threads).
class DriveCalls {
public:
    using Work = std::function<void(FileSystemService& service)>;
    // Runs on the window's thread with the failure the work ended with, null when none.
    using Answer = std::function<void(std::exception_ptr failure)>;
    struct Call;
    using Ticket = std::shared_ptr<Call>;
    using Clock = std::chrono::steady_clock;

    explicit DriveCalls(FileSystemFactory factory);
    // Ends every drive's thread. A thread inside a call that has not returned
    // is left to finish it alone: nothing is told of it afterwards, and the
    // window does not wait for it.
    ~DriveCalls();
    DriveCalls(const DriveCalls&) = delete;
    DriveCalls& operator=(const DriveCalls&) = delete;

    // Runs `work` on the thread of the drive of `path` ("C:", "C:\Dir\x"), and
    // then `answer` on the window's thread, unless the ticket was dropped
    // before. A path without a drive ("") has a thread of its own, for work
    // of no one drive (reading the drive table). The work may outlive the
    // window (a drive that never answers is left behind at close), so it
    // holds values alone: what it reads, what it keeps for the answer, and
    // no pointer into the window, its panes or its state. It reaches the
    // window only through its answer and its posts, which are dropped once
    // the window is gone.
    Ticket Ask(const std::string& path, Work work, Answer answer);
    // Hands `call` to the window's thread, ahead of the answer, while the
    // answer is still wanted; false once it is not (the work may stop).
    using Post = std::function<bool(std::function<void()> call)>;
    using PostingWork = std::function<void(FileSystemService& service, const Post& post)>;
    // As Ask, for work that tells the window what it has so far as it goes
    // (the names of a listing before their sizes).
    Ticket AskPosting(const std::string& path, PostingWork work, Answer answer);
    // The answer is no longer wanted: it is never told. The work, if it has
    // begun, runs to its end; one that has not begun is skipped.
    void Drop(const Ticket& ticket);
    // Waits until the work of `ticket` has ended or `until` has come, and
    // tells its answer at once when it has ended. True when it was told.
    bool AnswerBy(const Ticket& ticket, Clock::time_point until);
    // True while the thread of the drive of `path` has been inside one call
    // for longer than `limit`: the drive is not answering.
    bool Stuck(const std::string& path, Clock::duration limit) const;
    // True for a ticket whose answer is still to be told.
    static bool Waiting(const Ticket& ticket);
    // Calls asked whose answer is still to be told (dropped ones not counted).
    int Pending() const { return m_pending; }

private:
    struct Shared;
    struct Worker;
    // A drive's thread: runs its calls one after the other until stopped.
    static void Serve(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Worker>& worker,
                      const std::function<void(const Ticket&)>& tell);
    void Tell(const Ticket& ticket);
    // Puts `call` on the queue of the drive of `path`, starting its thread first if need be.
    void Queue(const std::string& path, const Ticket& call);

    std::shared_ptr<Shared> m_shared;
    std::map<char, std::shared_ptr<Worker>> m_workers;
    int m_pending = 0;
};

} // namespace tarnwick
