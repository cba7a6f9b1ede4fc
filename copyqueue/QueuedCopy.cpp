#include "copyqueue/QueuedCopy.h"

#include <atomic>
#include <utility>

namespace tarnwick {

namespace {

// How long the wait for a drive goes between two looks (and beeps).
constexpr auto DriveWait = std::chrono::milliseconds(250);

} // namespace

QueuedCopy::QueuedCopy(const FileSystemFactory& fileSystem, Desktop& desktop)
    : m_desktop(desktop)
{
    try {
        m_fileSystem = fileSystem();
    } catch (const PlatformError& error) {
        m_serviceFailure = error.Description() + " (" + std::to_string(error.Number()) + ")";
    } catch (const std::exception& error) {
        m_serviceFailure = error.what();
    }
}

QueuedCopy::~QueuedCopy()
{
    // Abandoned before its job goes: the job's own stop would keep the
    // partial copy under the destination's name, as a stop by the user does.
    if (m_engine) {
        m_engine->Abandon();
        m_job.reset();
    }
}

std::string QueuedCopy::NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void QueuedCopy::SetSource(const std::string& source)
{
    m_source = source;
    // A file that cannot be found now is looked for again when its turn comes.
    m_srcFile.reset();
    if (source.empty() || !m_fileSystem)
        return;
    try {
        m_srcFile = m_fileSystem->GetFile(source);
        m_queuedSize = m_srcFile->Size();
    } catch (const PlatformError&) {
    }
}

std::string QueuedCopy::Target(const std::string& name) const
{
    // The folder path comes with one or two closing separators; the file
    // name always follows exactly one, so it lands inside the folder.
    std::string folder = m_dest;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder + "\\" + name;
}

void QueuedCopy::Begin()
{
    if (m_source.empty() || m_dest.empty())
        return;
    // A job that stepped back goes on with the engine (and the job) it had;
    // a stop that came meanwhile reaches it now.
    if (m_engine) {
        m_status = 1;
        m_engine->Pause(m_paused);
        if (m_stopFlag == 1)
            m_engine->Stop();
        Tell(Changed);
        return;
    }
    // A job stopped before its turn copies nothing.
    if (m_stopFlag == 1 || m_abandoned) {
        EndUnbegun();
        return;
    }
    m_status = 1;
    m_copyPos = 1;
    Tell(Changed);
    StartEngine();
}

void QueuedCopy::FirstBlockDone()
{
    m_job.reset();
    m_copyPos = m_engine->Position();
    if (m_engine->Ended()) {
        EngineEnded();
        return;
    }
    // One block in, the destination drive is looked at (and a stop heard)
    // before the rest of the copy runs.
    Tell(Progressed);
    LookAtDrive();
    if (m_abandoned)
        return;
    m_looked = true;
    StartJob(false);
}

void QueuedCopy::StartJob(bool firstBlockOnly)
{
    CopyEngine* engine = m_engine.get();
    // A stop reaches the engine only while this job runs it: a job is also
    // told to stop as it goes (see Job), and the first block's job goes in
    // its completion, before the rest runs on the same engine.
    auto running = std::make_shared<std::atomic<bool>>(true);
    m_job = std::make_unique<Job>(
        [engine, running, firstBlockOnly] {
            engine->Run(firstBlockOnly);
            running->store(false);
        },
        [this, firstBlockOnly](Job&) {
            if (firstBlockOnly)
                FirstBlockDone();
            else
                EngineEnded();
        },
        [engine, running] {
            if (running->load())
                engine->Stop();
        });
}

void QueuedCopy::EngineEnded()
{
    m_job.reset();
    m_waitingForDrive = false;
    m_copyPos = m_engine->Position();
    // The copy's last figures are told whether or not a Watch saw the
    // engine at work: a copy of one block may end before the first.
    Tell(Progressed);
    const bool failed = m_engine->Result() == CopyEngine::Outcome::Failed;
    const bool changed = failed && m_engine->SourceChanged();
    const std::string failure = failed ? m_engine->FailureText() : std::string();
    m_engine.reset();
    m_partialName.clear();
    if (changed) {
        Fail("Could not copy " + m_source + " to " + m_target + ": " + m_source
             + " changed while it was copied, so no copy was kept.");
        return;
    }
    if (failed) {
        Fail("Could not copy " + m_source + " to " + m_target + ": " + failure);
        return;
    }
    Finish();
}

void QueuedCopy::Fail(const std::string& text)
{
    // Status stays 1 until the user has read the message, so the manager's
    // ticks during the message leave the queue alone.
    m_desktop.MsgBox(text, MsgButtons::OkOnly);
    Finish();
}

void QueuedCopy::Finish()
{
    m_status = 2;
    Tell(Changed);
    // Last, and through a copy of the handler: the copy may be gone once
    // its end is told.
    const std::function<void()> ended = Ended;
    if (ended)
        ended();
}

void QueuedCopy::Watch()
{
    if (!m_engine || m_status != 1 || m_abandoned)
        return;
    m_copyPos = m_engine->Position();
    if (m_waitingForDrive) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_driveWaitFrom < DriveWait)
            return;
        m_desktop.Beep();
        if (m_abandoned || !m_engine)
            return;
        m_driveWaitFrom = now;
        // A stop also ends the wait: a job whose medium never comes back
        // must not hold the queue for good.
        if (m_stopFlag == 1 || DestinationReady()) {
            m_waitingForDrive = false;
            m_engine->Hold(false);
        }
    } else if (m_looked && !m_paused) {
        LookAtDrive();
    }
    Tell(Progressed);
}

void QueuedCopy::LookAtDrive()
{
    if (m_stopFlag == 1)
        return;
    const bool ready = DestinationReady();
    // The look may have run a stop (or the program's end).
    if (ready || m_stopFlag == 1 || m_abandoned || !m_engine)
        return;
    m_engine->Hold(true);
    m_waitingForDrive = true;
    m_driveWaitFrom = std::chrono::steady_clock::now();
}

bool QueuedCopy::DestinationReady()
{
    try {
        return m_fileSystem->GetDrive(m_dest.substr(0, 1))->IsReady();
    } catch (const PlatformError&) {
        return false;
    }
}

void QueuedCopy::Stop()
{
    m_stopFlag = 1;
    // The copy at work ends at its next block; a job that stepped back
    // hears of it at its turn.
    if (m_job && m_status == 1)
        m_job->Stop();
    else if (m_engine && m_status == 1)
        m_engine->Stop();
    Tell(Changed);
}

void QueuedCopy::Pause(bool paused)
{
    if (m_status == 2)
        return;
    m_paused = paused;
    // A job that stepped back keeps its engine paused until its turn.
    if (m_engine && m_status == 1)
        m_engine->Pause(paused);
    Tell(Changed);
}

void QueuedCopy::Abandon()
{
    m_abandoned = true;
    // The worker ends at its next block and drops the files without
    // closing them: a file of the destination's name stays as it was, and
    // the partial copy beside it goes, unless a saved queue keeps it for
    // the next run (see Saved), which then knows where it stopped.
    if (m_engine) {
        m_engine->Abandon(m_resumable);
        m_job.reset();
        m_engine->Release();
        m_copyPos = m_engine->Position();
    }
}

void QueuedCopy::StepBack()
{
    if (m_status != 1 || !m_engine || !m_paused)
        return;
    // Back to waiting, paused, with the engine and its files kept.
    m_status = 0;
    Tell(Changed);
}

} // namespace tarnwick
