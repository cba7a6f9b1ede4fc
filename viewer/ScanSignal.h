#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace tarnwick {

class MappedFile;
class MappedText;

// How far a big text's scan has got, as its own thread tells it, for a job
// that waits beside the window until the scan reaches a point. The job
// never touches the text itself, which the window may let go meanwhile.
class ScanSignal {
public:
    // Told by the scan's thread each time it found more lines, and when done.
    void Tell(std::size_t lines, bool complete);
    // Wakes a wait at once and keeps later ones from waiting (the load was dropped).
    void Stop();
    // Waits until at least `lines` lines are found or the scan is done, at
    // most `most` (or until stopped).
    void WaitFor(std::size_t lines, std::chrono::milliseconds most);

private:
    std::mutex m_guard;
    std::condition_variable m_changed;
    std::size_t m_lines = 0;
    bool m_complete = false;
    bool m_stopped = false;
};

// Maps and starts the scan of a big text, its progress told to `signal`.
std::unique_ptr<MappedText> OpenScanned(std::unique_ptr<MappedFile> file, const std::shared_ptr<ScanSignal>& signal);

} // namespace tarnwick
