#include "copyqueue/QueuedCopy.h"

#include "fs/VolumeIdentity.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

// Starting a job's copy, and the job's side of the saved queue: what it
// keeps of a copy, and how it goes on with one after the program ended.

namespace tarnwick {

namespace {

std::int64_t Nanoseconds(DateTime time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// A failure as the job's messages give it: its description and number.
std::string FailureText(const PlatformError& error)
{
    return error.Description() + " (" + std::to_string(error.Number()) + ")";
}

} // namespace

bool QueuedCopy::StartEngine()
{
    if (!m_fileSystem) {
        Fail("Could not copy " + m_source + ": " + m_serviceFailure);
        return false;
    }
    m_target.clear();
    std::unique_ptr<BinaryFile> input;
    std::unique_ptr<BinaryFile> output;
    std::uint64_t from = 1;
    try {
        // The size is taken now, not when the job was queued: the file may
        // have changed while it waited.
        CheckVolumes();
        m_srcFile = m_fileSystem->GetFile(m_source);
        // A pipe, socket or device has no bytes a copy could keep, and
        // reading one may never end.
        std::error_code notThere;
        const auto kind = std::filesystem::symlink_status(m_fileSystem->LocalPath(m_source), notThere).type();
        if (kind == std::filesystem::file_type::fifo || kind == std::filesystem::file_type::socket
            || kind == std::filesystem::file_type::block || kind == std::filesystem::file_type::character)
            throw SpecialFileError();
        m_size = m_srcFile->Size();
        m_modified = Nanoseconds(m_srcFile->DateLastModified());
        input = m_fileSystem->OpenBinary(m_source, BinaryAccess::Read);
        m_target = Target(m_srcFile->Name());
        // Writing the file onto itself would empty it before reading it;
        // however the two names reach it (letter case, links), leave it be.
        std::error_code ignored;
        if (std::filesystem::equivalent(m_fileSystem->LocalPath(m_source), m_fileSystem->LocalPath(m_target),
                                        ignored)) {
            input.reset();
            DropSavedPartial();
            Fail("Could not copy " + m_source + " onto itself");
            return false;
        }
        // The copy is written beside the destination and put in its place
        // when it ends (or is stopped), so a copy that fails leaves a file
        // it would have replaced as it was, and leaves no partial copy.
        m_replacing = m_fileSystem->FileExists(m_target);
        output = OpenOutput(m_target, from);
    } catch (const PlatformError& error) {
        // A job that fails ends here: a partial copy kept for it goes too.
        input.reset();
        DropSavedPartial();
        Fail("Could not copy " + m_source + (m_target.empty() ? "" : " to " + m_target) + ": " + FailureText(error));
        return false;
    } catch (const std::exception& error) {
        input.reset();
        DropSavedPartial();
        Fail("Could not copy " + m_source + ": " + error.what());
        return false;
    }
    m_partialName = output->PartialName();
    m_copyPos = from;
    m_looked = false;
    m_engine = std::make_unique<CopyEngine>(std::move(input), std::move(output), m_size, !m_replacing, from);
    m_engine->Pause(m_paused);
    // The first block runs as a job of its own; its completion looks at the
    // drive and starts the rest (see FirstBlockDone).
    StartJob(true);
    Tell(Changed);
    return true;
}

std::unique_ptr<BinaryFile> QueuedCopy::OpenOutput(const std::string& target, std::uint64_t& from)
{
    from = 1;
    const SavedJob saved = std::exchange(m_saved, SavedJob{});
    if (!saved.Partial.empty()) {
        // Taken up only when the source is the one it was copied from and
        // the partial copy holds no more than the source: every byte before
        // its end is copied (a hole counting as copied), so the copy goes on
        // from the nearer of its end and where it stopped.
        if (saved.Size == m_size && saved.Modified == m_modified) {
            try {
                auto output = m_fileSystem->ResumeReplace(target, saved.Partial);
                const std::uint64_t length = output->Length();
                if (length <= m_size) {
                    from = std::min(saved.Next, length + 1);
                    return output;
                }
            } catch (const PlatformError&) {
            }
        }
        m_fileSystem->DiscardPartial(target, saved.Partial);
    }
    return m_fileSystem->OpenBinary(target, m_resumable ? BinaryAccess::ReplaceResumable : BinaryAccess::Replace);
}

void QueuedCopy::DropSavedPartial()
{
    const SavedJob saved = std::exchange(m_saved, SavedJob{});
    // Nothing is touched on a volume that is not the job's.
    if (saved.Partial.empty() || !m_fileSystem || !VolumesHold())
        return;
    try {
        m_fileSystem->DiscardPartial(Target(NameOf(m_source)), saved.Partial);
    } catch (const PlatformError&) {
    }
}

void QueuedCopy::KeepSavedPartial()
{
    if (m_saved.Partial.empty() || !m_fileSystem)
        return;
    try {
        CheckVolumes();
        const auto source = m_fileSystem->GetFile(m_source);
        const std::string target = Target(source->Name());
        if (m_saved.Size == source->Size() && m_saved.Modified == Nanoseconds(source->DateLastModified())
            && !m_fileSystem->FileExists(target)) {
            // Every byte before Next is copied (a hole counting as copied);
            // any after it may not be, and goes.
            if (m_saved.Next > 1 && m_saved.Next - 1 <= m_saved.Size) {
                auto output = m_fileSystem->ResumeReplace(target, m_saved.Partial);
                output->SetLength(m_saved.Next - 1);
                m_saved = SavedJob{};
                output->Close();
                return;
            }
        }
    } catch (const PlatformError&) {
    }
    DropSavedPartial();
}

void QueuedCopy::EndUnbegun()
{
    // A partial copy a saved queue kept for a stopped job is what it had
    // copied, and is kept as a stop at work keeps one.
    if (m_stopFlag == 1 && !m_abandoned)
        KeepSavedPartial();
    else
        DropSavedPartial();
    Finish();
}

SavedJob QueuedCopy::Saved() const
{
    SavedJob saved;
    saved.Source = m_source;
    saved.Dest = m_dest;
    saved.Paused = m_paused;
    saved.SourceVolume = m_sourceVolume;
    saved.DestVolume = m_destVolume;
    if (m_engine || !m_partialName.empty()) {
        saved.Size = m_size;
        saved.Modified = m_modified;
        saved.Next = m_engine ? m_engine->DurablePosition() : m_copyPos;
        saved.Partial = m_partialName;
    } else if (!m_saved.Partial.empty()) {
        saved.Size = m_saved.Size;
        saved.Modified = m_saved.Modified;
        saved.Next = m_saved.Next;
        saved.Partial = m_saved.Partial;
    }
    return saved;
}

std::string QueuedCopy::VolumeOf(const std::string& path) const
{
    if (path.size() < 2 || path[1] != ':' || !m_fileSystem)
        return {};
    try {
        return VolumeIdentity(m_fileSystem->LocalPath(path.substr(0, 2) + "\\"));
    } catch (const PlatformError&) {
        return {};
    }
}

void QueuedCopy::BindVolumes()
{
    m_sourceVolume = VolumeOf(m_source);
    m_destVolume = VolumeOf(m_dest);
}

bool QueuedCopy::VolumesHold() const
{
    return (m_sourceVolume.empty() || VolumeOf(m_source) == m_sourceVolume)
           && (m_destVolume.empty() || VolumeOf(m_dest) == m_destVolume);
}

void QueuedCopy::CheckVolumes() const
{
    if (!VolumesHold())
        throw PlatformError(PathNotFound);
}

void QueuedCopy::Restore(const SavedJob& saved)
{
    m_saved = saved;
    m_sourceVolume = saved.SourceVolume;
    m_destVolume = saved.DestVolume;
    // A queue saved before jobs knew their volumes binds them now.
    if (m_sourceVolume.empty())
        m_sourceVolume = VolumeOf(m_source);
    if (m_destVolume.empty())
        m_destVolume = VolumeOf(m_dest);
    m_copyPos = saved.Partial.empty() ? 1 : saved.Next;
    Pause(true);
}

} // namespace tarnwick
