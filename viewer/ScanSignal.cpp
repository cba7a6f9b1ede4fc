#include "viewer/ScanSignal.h"

#include "viewer/MappedText.h"

#include <atomic>

namespace tarnwick {

void ScanSignal::Tell(std::size_t lines, bool complete)
{
    {
        const std::lock_guard lock(m_guard);
        m_lines = lines;
        m_complete = complete;
    }
    m_changed.notify_all();
}

void ScanSignal::Stop()
{
    {
        const std::lock_guard lock(m_guard);
        m_stopped = true;
    }
    m_changed.notify_all();
}

void ScanSignal::WaitFor(std::size_t lines, std::chrono::milliseconds most)
{
    std::unique_lock lock(m_guard);
    m_changed.wait_for(lock, most, [&] { return m_stopped || m_complete || m_lines >= lines; });
}

std::unique_ptr<MappedText> OpenScanned(std::unique_ptr<MappedFile> file, const std::shared_ptr<ScanSignal>& signal)
{
    // The scan tells its progress from its own thread, where the text is
    // alive: it is joined before the text goes.
    // A word told before the text is known is missed: the wait that follows
    // ends at its time-out, and the window's thread asks the text itself.
    auto text = std::make_shared<std::atomic<const MappedText*>>(nullptr);
    std::unique_ptr<MappedText> opened = MappedText::Open(std::move(file), [signal, text] {
        if (const MappedText* scanned = text->load())
            signal->Tell(scanned->LineCount(), scanned->Complete());
    });
    text->store(opened.get());
    return opened;
}

} // namespace tarnwick
