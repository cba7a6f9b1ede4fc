#include "copyqueue/CopyEngine.h"

#include "common/PlatformError.h"

#include <algorithm>
#include <chrono>

namespace tarnwick {

namespace {

// Whole blocks handed to the system at once. A run starts at 255 KiB and
// doubles while the system copies it quickly, up to about 1 GiB, so that a
// fast disk sees few large copies (each call costs the system a fresh start
// on its page cache: 16 MiB runs made a 1 GiB copy a fifth slower than one
// call); it halves when a call takes long, so that a stop, a pause or the end
// of the program waits for a tenth of a second at most on any medium.
constexpr std::uint64_t FirstRunBlocks = 60;
constexpr std::uint64_t LeastRunBlocks = 15;
constexpr std::uint64_t MostRunBlocks = 3855 * 64;
constexpr auto QuickRun = std::chrono::milliseconds(40);
constexpr auto SlowRun = std::chrono::milliseconds(120);

// How often a resumable output is synced while the copy runs: what a saved
// queue may go on from after a failure of the machine.
constexpr auto SyncEvery = std::chrono::seconds(1);

} // namespace

CopyEngine::CopyEngine(std::unique_ptr<BinaryFile> input, std::unique_ptr<BinaryFile> output, std::uint64_t size,
                       bool keepPartial, std::uint64_t from)
    : m_input(std::move(input))
    , m_output(std::move(output))
    , m_size(size)
    , m_keepPartial(keepPartial)
    , m_position(from)
    , m_durable(from)
    , m_resumable(m_output && !m_output->PartialName().empty())
{
}

CopyEngine::~CopyEngine()
{
    Abandon();
    Release();
}

void CopyEngine::Stop()
{
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
}

void CopyEngine::Abandon(bool keepResumable)
{
    {
        std::lock_guard lock(m_mutex);
        if (keepResumable)
            m_keepResumable = true;
        m_abandon = true;
        m_wake.notify_all();
    }
}

void CopyEngine::Release()
{
    // Not running: the files go as they are.
    EndSyncing();
    if (m_output && m_keepResumable) {
        SyncOutput(m_position.load());
        m_output->KeepPartial();
    }
    m_output.reset();
    m_input.reset();
}

void CopyEngine::Pause(bool paused)
{
    std::lock_guard lock(m_mutex);
    m_paused = paused;
    m_wake.notify_all();
}

void CopyEngine::Hold(bool held)
{
    std::lock_guard lock(m_mutex);
    m_held = held;
    m_wake.notify_all();
}

std::string CopyEngine::FailureText() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

bool CopyEngine::WaitWhileHeld()
{
    std::unique_lock lock(m_mutex);
    const auto free = [this] { return m_stop || m_abandon || (!m_paused && !m_held); };
    // A copy that waits (paused, or for its drive) has what it copied so
    // far synced now.
    const auto waitsLong = [this] { return m_paused || m_held; };
    const auto syncWanted = [&] { return waitsLong() && m_resumable && !m_syncEnd && !m_syncer.joinable(); };
    while (!free()) {
        if (waitsLong())
            StartSyncing();
        m_wake.wait(lock, [&] { return free() || syncWanted(); });
    }
    return !m_stop && !m_abandon;
}

void CopyEngine::StartSyncing()
{
    if (m_resumable && !m_syncer.joinable() && !m_syncEnd)
        m_syncer = std::thread([this] { KeepSynced(); });
}

void CopyEngine::KeepSynced()
{
    // Beside the copy, so that its blocks never wait for the disk: from when
    // it starts (a second into the copy, or when the copy first waits) and
    // then every second, what was copied by then is synced, and becomes the
    // place a saved queue may go on from. A paused copy is synced at once.
    std::unique_lock lock(m_mutex);
    while (!m_syncEnd) {
        const std::uint64_t position = m_position.load();
        if (position != m_durable.load()) {
            lock.unlock();
            SyncOutput(position);
            lock.lock();
        }
        m_syncWake.wait_for(lock, SyncEvery, [this] { return m_syncEnd; });
    }
}

void CopyEngine::EndSyncing()
{
    {
        std::lock_guard lock(m_mutex);
        m_syncEnd = true;
        m_syncWake.notify_all();
    }
    if (m_syncer.joinable())
        m_syncer.join();
}

void CopyEngine::SyncOutput(std::uint64_t position)
{
    if (!m_resumable)
        return;
    // A failed sync leaves the durable position where it was; the copy
    // itself reports what fails.
    try {
        m_output->Sync();
        m_durable = position;
    } catch (const PlatformError&) {
    }
}

void CopyEngine::Run(bool firstBlockOnly)
{
    try {
        CopyAll(firstBlockOnly);
    } catch (const PlatformError& error) {
        EndSyncing();
        {
            std::lock_guard lock(m_mutex);
            m_failure = error.Description() + " (" + std::to_string(error.Number()) + ")";
        }
        EndWith(Outcome::Failed);
    } catch (const std::exception& error) {
        EndSyncing();
        {
            std::lock_guard lock(m_mutex);
            m_failure = error.what();
        }
        EndWith(Outcome::Failed);
    }
}

void CopyEngine::CopyAll(bool firstBlockOnly)
{
    std::uint64_t position = m_position.load();
    std::uint64_t runBlocks = FirstRunBlocks;
    bool first = !m_firstDone;
    // A copy over within a second never needs the syncing thread: it is
    // started only once the copy has taken that long (or waits).
    const auto begun = std::chrono::steady_clock::now();
    while (position <= m_size) {
        if (begun + SyncEvery <= std::chrono::steady_clock::now()) {
            std::lock_guard lock(m_mutex);
            StartSyncing();
        }
        if (!WaitWhileHeld())
            break;
        const std::uint64_t left = m_size - position + 1;
        // The first step is one block, so that a look at the drive after it
        // (and a stop there) comes exactly one block into the copy.
        const std::uint64_t blocks = first ? 1 : runBlocks;
        const auto count = static_cast<std::size_t>(left >= blocks * BlockSize ? blocks * BlockSize
                                                    : left >= BlockSize   ? left / BlockSize * BlockSize
                                                                          : left);
        const auto start = std::chrono::steady_clock::now();
        if (m_input->CopyTo(*m_output, position, count) != count) {
            m_sourceChanged = SourceChangedNow();
            throw PlatformError(InputPastEndOfFile);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        position += count;
        m_position = position;
        if (!first) {
            if (took < QuickRun)
                runBlocks = std::min(runBlocks * 2, MostRunBlocks);
            else if (took > SlowRun)
                runBlocks = std::max(runBlocks / 2, LeastRunBlocks);
        }
        m_firstDone = true;
        if (first && firstBlockOnly && position <= m_size)
            return;
        first = false;
    }
    // The output is the copy's alone again before it is kept, closed or dropped.
    EndSyncing();
    // Abandoned part way, or stopped onto a name that was there: the files
    // are dropped, so the destination stays as it was and no partial copy stays.
    const bool stopped = position <= m_size;
    if (m_abandon && stopped) {
        // Kept for a later run: everything written so far is handed to the
        // system before the output is let go.
        if (m_keepResumable) {
            SyncOutput(position);
            m_output->KeepPartial();
        }
        m_output.reset();
        m_input.reset();
        EndWith(Outcome::Abandoned);
        return;
    }
    // A stop keeps what was copied, unless it would replace a file that
    // was there, or there is nothing to keep: a copy that got no byte far
    // leaves no empty file under the destination's name.
    if (stopped && (!m_keepPartial || position == 1)) {
        m_output.reset();
        m_input.reset();
        EndWith(Outcome::Stopped);
        return;
    }
    if (!stopped) {
        // A source written to while it was copied gives no copy: the bytes
        // copied may mix its old and new content, or miss what it grew by;
        // so does one that reads on past the size it had (a share that
        // lists it shorter than it is).
        if (SourceChangedNow() || ReadsPastSize()) {
            m_sourceChanged = true;
            throw PlatformError(InputPastEndOfFile);
        }
        // The copy takes the source's identity before it takes its name.
        m_input->GiveIdentityTo(*m_output);
    }
    m_input->Close();
    // A stopped copy taken up from a partial one may hold bytes past where
    // it stopped that were never known to be copied: it keeps exactly the
    // bytes before its position.
    if (stopped && m_resumable)
        m_output->SetLength(position - 1);
    m_output->Close();
    m_output.reset();
    m_input.reset();
    EndWith(stopped ? Outcome::Stopped : Outcome::Done);
}

bool CopyEngine::SourceChangedNow()
{
    try {
        return m_input->ChangedSinceOpened() || m_input->Length() != m_size;
    } catch (const PlatformError&) {
        return false;
    }
}

bool CopyEngine::ReadsPastSize()
{
    std::uint8_t byte = 0;
    return m_input->Read(m_size + 1, &byte, 1) != 0;
}

void CopyEngine::EndWith(Outcome outcome)
{
    if (outcome == Outcome::Failed) {
        m_output.reset();
        m_input.reset();
    }
    m_outcome = outcome;
}

} // namespace tarnwick
