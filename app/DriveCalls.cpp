/*
 * Runs the window's disk calls on one thread per drive letter, with the answers handed back to the
 * window's thread. Ask and AskPosting wrap a call in a Ticket, and Queue puts it on its drive's
 * Worker, starting that worker's thread on first use. Serve runs the tickets in order, marks each
 * ended under the single Shared lock and posts Tell, which runs the answer once. Drop, AnswerBy
 * and the destructor all work through the flags in Call and Shared, and m_pending counts the
 * answers still owed.
 */
#include "app/DriveCalls.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "toolkit/WindowThread.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tarnwick {

struct DriveCalls::Call {
    Work work;
    Answer answer;
    // The test's fault hook of the thread that asked, carried to the drive's.
    FaultHook hook;
    std::exception_ptr failure;
    // Read by AnswerBy's wait and written by Serve, both under the lock, with notify on the shared
    // condition variable.
    bool ended = false;                // under the shared lock
    std::atomic<bool> dropped{false};  // set on the window's thread
    // Set by Tell so that a ticket's answer runs at most once, whether it comes through AnswerBy
    // or through the posted Tell.
    bool told = false;                 // window's thread only
};

// What the window and its drives' threads share: one lock for every queue,
// and whether the window still takes answers.
struct DriveCalls::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    bool open = true;
    FileSystemFactory factory;
    // Cleared by the destructor under the lock, so a Tell posted after that finds no owner and
    // does nothing.
    DriveCalls* owner = nullptr; // read on the window's thread alone
};

struct DriveCalls::Worker {
    std::deque<Ticket> queue;
    std::condition_variable work;
    bool stop = false;
    bool busy = false;
    Clock::time_point since{};
    std::thread thread;
};

namespace {

char DriveOf(const std::string& path)
{
    // Example: "c:\Dir" gives 'C'. A path without "X:" gives '\0', so every such path shares one
    // worker.
    if (path.size() >= 2 && path[1] == ':')
        return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return '\0';
}

} // namespace

void DriveCalls::Serve(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Worker>& worker,
                       const std::function<void(const Ticket&)>& tell)
{
    // Made lazily on the first call and then kept for the thread's life. If the factory yields
    // none, each call fails with the platform error and the next call tries again.
    std::unique_ptr<FileSystemService> service;
    for (;;) {
        DriveCalls::Ticket call;
        {
            std::unique_lock lock(shared->mutex);
            worker->work.wait(lock, [&] { return worker->stop || !worker->queue.empty(); });
            if (worker->stop)
                return;
            call = std::move(worker->queue.front());
            worker->queue.pop_front();
            worker->busy = true;
            worker->since = DriveCalls::Clock::now();
        }
        // A ticket dropped before it began is skipped, but it is still marked ended below, so
        // AnswerBy stops waiting.
        if (!call->dropped.load(std::memory_order_acquire)) {
            ScopedFaultHook carried(call->hook);
            try {
                if (!service)
                    service = shared->factory();
                if (!service)
                    throw PlatformError(91, "Object variable or With block variable not set");
                call->work(*service);
            } catch (...) {
                // The failure goes into the ticket; Tell later passes it to the answer.
                call->failure = std::current_exception();
            }
        }
        // The work's captures go here, on its own thread, not on the window's.
        call->work = nullptr;
        call->hook = nullptr;
        std::lock_guard lock(shared->mutex);
        worker->busy = false;
        call->ended = true;
        shared->ended.notify_all();
        if (shared->open)
            tell(call);
        // The destructor detaches a busy worker rather than joining it, and this check lets such a
        // thread end after its call.
        if (worker->stop)
            return;
    }
}

DriveCalls::DriveCalls(FileSystemFactory factory) : m_shared(std::make_shared<Shared>())
{
    m_shared->factory = std::move(factory);
    m_shared->owner = this;
}

DriveCalls::~DriveCalls()
{
    // Idle workers are joined outside the lock, because each may still need the lock to wake and
    // see stop.
    std::vector<std::shared_ptr<Worker>> idle;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->open = false;
        m_shared->owner = nullptr;
        for (auto& [drive, worker] : m_workers) {
            worker->stop = true;
            worker->queue.clear();
            worker->work.notify_all();
            // A worker inside a call may never return, so it is detached. The shared_ptrs that
            // Serve holds keep its Shared and Worker alive.
            if (worker->busy)
                worker->thread.detach();
            else
                idle.push_back(worker);
        }
    }
    for (auto& worker : idle)
        worker->thread.join();
}

DriveCalls::Ticket DriveCalls::Ask(const std::string& path, Work work, Answer answer)
{
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    call->answer = std::move(answer);
    Queue(path, call);
    return call;
}

void DriveCalls::Queue(const std::string& path, const Ticket& call)
{
    // The hook is taken on the asking thread, before the ticket moves to the drive's thread.
    call->hook = CurrentFaultHook();
    const char drive = DriveOf(path);
    std::lock_guard lock(m_shared->mutex);
    auto& worker = m_workers[drive];
    if (!worker) {
        worker = std::make_shared<Worker>();
        std::weak_ptr<Shared> weak = m_shared;
        worker->thread = std::thread(Serve, m_shared, worker, [weak](const Ticket& ticket) {
            // Under the shared lock, while the window still takes answers.
            RunOnWindowThread([weak, ticket] {
                const auto shared = weak.lock();
                if (!shared)
                    return;
                // Taken as it was handed over: under the shared lock.
                { std::lock_guard taken(shared->mutex); }
                if (shared->owner)
                    shared->owner->Tell(ticket);
            });
        });
    }
    worker->queue.push_back(call);
    worker->work.notify_one();
    // Each ask adds one pending answer; Tell or Drop later takes it off.
    ++m_pending;
}

DriveCalls::Ticket DriveCalls::AskPosting(const std::string& path, PostingWork work, Answer answer)
{
    auto call = std::make_shared<Call>();
    const std::weak_ptr<Call> wanted = call;
    const std::weak_ptr<Shared> weakShared = m_shared;
    call->work = [work = std::move(work), wanted, weakShared](FileSystemService& service) {
        const Post post = [wanted, weakShared](std::function<void()> told) {
            const Ticket ticket = wanted.lock();
            const auto shared = weakShared.lock();
            // The post refuses once the ticket is gone, dropped or the window has closed, so the
            // work can see false and stop early.
            if (!ticket || !shared || ticket->dropped.load(std::memory_order_acquire))
                return false;
            std::lock_guard lock(shared->mutex);
            if (!shared->open)
                return false;
            RunOnWindowThread([weakShared, ticket, told = std::move(told)] {
                const auto shared = weakShared.lock();
                if (!shared)
                    return;
                { std::lock_guard taken(shared->mutex); }
                // A post that reaches the window after the answer was told is skipped: told would
                // already be set.
                if (shared->owner && !ticket->told && !ticket->dropped.load(std::memory_order_acquire))
                    told();
            });
            return true;
        };
        work(service, post);
    };
    call->answer = std::move(answer);
    Queue(path, call);
    return call;
}

void DriveCalls::Drop(const Ticket& ticket)
{
    // Dropping a ticket twice, or after its answer was told, does nothing, so m_pending is taken
    // down once at most.
    if (!ticket || ticket->told || ticket->dropped.load())
        return;
    ticket->dropped.store(true, std::memory_order_release);
    --m_pending;
}

bool DriveCalls::AnswerBy(const Ticket& ticket, Clock::time_point until)
{
    {
        std::unique_lock lock(m_shared->mutex);
        if (!m_shared->ended.wait_until(lock, until, [&] { return ticket->ended; }))
            return false;
    }
    // Telling here can come before the Tell posted by Serve; that later one then finds told set
    // and returns.
    Tell(ticket);
    return true;
}

bool DriveCalls::Waiting(const Ticket& ticket)
{
    return ticket && !ticket->told && !ticket->dropped.load(std::memory_order_acquire);
}

bool DriveCalls::Stuck(const std::string& path, Clock::duration limit) const
{
    std::lock_guard lock(m_shared->mutex);
    const auto found = m_workers.find(DriveOf(path));
    return found != m_workers.end() && found->second->busy && Clock::now() - found->second->since > limit;
}

void DriveCalls::Tell(const Ticket& ticket)
{
    // Dropped tickets still reach here from Serve; they are ignored.
    if (ticket->told || ticket->dropped.load(std::memory_order_acquire))
        return;
    ticket->told = true;
    --m_pending;
    // The answer may drop this object's owner: nothing of it is touched after.
    Answer answer = std::move(ticket->answer);
    if (answer)
        answer(ticket->failure);
}

} // namespace tarnwick
