/*
 * Answers each fault query from the calling thread's own hook, otherwise from a process-wide
 * shared hook, otherwise with 0. Scoped installers swap a hook in and restore the previous one
 * when destroyed. The shared hook sits behind a mutex, with an atomic flag so that no lock is
 * taken while none is set. Read faults are asked once per 1 MiB block. SlowLooks and LookGate
 * build hooks that delay or hold Look queries within a folder, passing everything else on to the
 * next hook.
 */
#include "fs/FaultSeam.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace tarnwick {

namespace {

// Per thread, so a test's hook never reaches work running elsewhere unless
// that work was handed over with it (see CurrentFaultHook).
thread_local FaultHook t_hook;

// The hook every thread without its own sees; the flag keeps the common
// case (no hook anywhere) to one relaxed load.
std::atomic<bool> g_shared{false};
std::mutex g_sharedLock;
std::shared_ptr<const FaultHook> g_sharedHook;

int SharedFault(FaultPoint point, std::string_view diskName)
{
    std::shared_ptr<const FaultHook> hook;
    {
        const std::lock_guard lock(g_sharedLock);
        // The pointer is copied under the lock and called outside it, so a hook that sleeps or
        // blocks holds no lock, and a reset meanwhile does not destroy it mid-call.
        hook = g_sharedHook;
    }
    return hook && *hook ? (*hook)(point, diskName) : 0;
}

} // namespace

int InjectedFault(FaultPoint point, std::string_view diskName)
{
    // A thread hook hides the shared one entirely, even when it returns 0.
    if (t_hook)
        return t_hook(point, diskName);
    if (g_shared.load(std::memory_order_relaxed))
        return SharedFault(point, diskName);
    return 0;
}

int InjectedFault(FaultPoint point, std::string_view folder, std::string_view name)
{
    if (!t_hook && !g_shared.load(std::memory_order_relaxed))
        return 0;
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    // Joining "/mnt" and "a", or "/" and "a", gives "/mnt/a" and "/a"; an empty folder gives "/a".
    if (path.empty() || path.back() != '/')
        path += '/';
    path.append(name);
    return InjectedFault(point, path);
}

std::string ReadFaultName(std::string_view diskPath, std::uint64_t offset)
{
    std::string name(diskPath);
    name += '@';
    name += std::to_string(offset);
    return name;
}

ReadFault InjectedReadFault(std::string_view diskPath, std::uint64_t offset, std::uint64_t length)
{
    if ((!t_hook && !g_shared.load(std::memory_order_relaxed)) || length == 0)
        return {};
    // Blocks start at multiples of 1 MiB. For offset 1572864 and length 1048576, blocks 1048576
    // and 2097152 are asked. A fault in the first reports At = max(1048576, 1572864) = 1572864.
    for (std::uint64_t block = offset / ReadFaultBlock * ReadFaultBlock; block < offset + length;
         block += ReadFaultBlock)
        if (const int code = InjectedFault(FaultPoint::ReadData, ReadFaultName(diskPath, block)))
            return {std::max(block, offset), code};
    return {};
}

FaultHook CurrentFaultHook()
{
    return t_hook;
}

// std::exchange keeps the hook it replaces, so nested scopes restore in reverse order.
ScopedFaultHook::ScopedFaultHook(FaultHook hook) : m_previous(std::exchange(t_hook, std::move(hook))) {}

ScopedFaultHook::~ScopedFaultHook()
{
    t_hook = std::move(m_previous);
}

ScopedSharedFaultHook::ScopedSharedFaultHook(FaultHook hook)
{
    const std::lock_guard lock(g_sharedLock);
    g_sharedHook = std::make_shared<const FaultHook>(std::move(hook));
    g_shared.store(true);
}

ScopedSharedFaultHook::~ScopedSharedFaultHook()
{
    const std::lock_guard lock(g_sharedLock);
    g_sharedHook.reset();
    // A thread that read the flag as true may still find the pointer empty, and SharedFault then
    // returns 0.
    g_shared.store(false);
}

bool PathWithin(std::string_view path, std::string_view folder)
{
    // "/mnt/" becomes "/mnt", while "/" stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (path.substr(0, folder.size()) != folder)
        return false;
    // "/mntx" is not within "/mnt"; every absolute path is within "/".
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

FaultHook SlowLooks(std::string folder, std::chrono::milliseconds delay, FaultHook next)
{
    return [folder = std::move(folder), delay, next = std::move(next)](FaultPoint point, std::string_view name) {
        if (point == FaultPoint::Look && PathWithin(name, folder)) {
            std::this_thread::sleep_for(delay);
            return 0;
        }
        return next ? next(point, name) : 0;
    };
}

struct LookGate::State {
    std::string Folder;
    mutable std::mutex Lock;
    mutable std::condition_variable Changed;
    bool Open = false;
    int Code = 0;
    int Held = 0;
};

LookGate::LookGate(std::string folder) : m_state(std::make_shared<State>())
{
    m_state->Folder = std::move(folder);
}

LookGate::~LookGate()
{
    Release();
}

FaultHook LookGate::Hook(FaultHook next) const
{
    return [state = m_state, next = std::move(next)](FaultPoint point, std::string_view name) {
        if (point != FaultPoint::Look || !PathWithin(name, state->Folder))
            return next ? next(point, name) : 0;
        std::unique_lock lock(state->Lock);
        // Counted and announced under the lock, so WaitHeld wakes on it.
        ++state->Held;
        state->Changed.notify_all();
        state->Changed.wait(lock, [&] { return state->Open; });
        --state->Held;
        return state->Code;
    };
}

void LookGate::Release(int code)
{
    const std::lock_guard lock(m_state->Lock);
    // Only the first Release sets the code, so the destructor's Release(0) keeps a code given
    // earlier.
    if (!m_state->Open)
        m_state->Code = code;
    m_state->Open = true;
    m_state->Changed.notify_all();
}

int LookGate::Held() const
{
    const std::lock_guard lock(m_state->Lock);
    return m_state->Held;
}

bool LookGate::WaitHeld(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_state->Lock);
    return m_state->Changed.wait_for(lock, limit, [&] { return m_state->Held >= count; });
}

} // namespace tarnwick
