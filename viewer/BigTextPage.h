#pragma once

#include "viewer/MappedText.h"
#include "viewer/PageContext.h"
#include "viewer/SaveTarget.h"
#include "viewer/ScanSignal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarnwick {

// The viewer's text for files too big to read whole: shown from a map of
// the file as its scan finds the lines (the first screen at once, the rest
// joining the scroll range), saved by streaming the lines not edited from
// that map beside the window, and shown again when another program cuts the
// file short or rewrites it. The scan is followed by jobs that wait beside
// the window; the window's thread goes on in their completions.
class BigTextPage {
public:
    BigTextPage(PageContext& context, SaveTarget& target) : m_context(context), m_target(target) {}

    // Shows `path` from its map; throws when it cannot be mapped. The load
    // under way is the viewer's newest.
    void Load(const std::string& path, std::int16_t saveButton, const DiskStamp& stamp);
    // Saves the text shown through `output`, bound to the file (see
    // SaveTarget::Begin); `saved` is told how it ended.
    void Save(std::shared_ptr<TextOutput> output, SaveTarget::Saved saved);
    // The text shown from a map, or null.
    const MappedText* Mapped() const;
    // Another file is shown, or the viewer closed: the file is looked at no more.
    void Forget();

    // Looks whether the file shown was cut short or rewritten by another
    // program, and shows it again as it is now.
    void DiskTimer_Timer();
    void Text_Scrolled();

private:
    struct SavePlan;
    // A step of a load (dropped with it) or of a save.
    enum class Step { Load, Save };
    // Waits beside the window until the scan found `lines` lines or ended,
    // at most `most`, then runs `next` on the window's thread.
    void Await(Step step, const std::shared_ptr<ScanSignal>& signal, std::size_t lines,
               std::chrono::milliseconds most, std::function<void()> next);
    // Takes the lines the scan found into the text box until every one is
    // found, then runs `done`.
    void Grow(Step step, const std::shared_ptr<ScanSignal>& signal, const MappedText* source,
              std::function<void()> done);
    void ShowFirstScreen(const std::shared_ptr<ScanSignal>& signal,
                         const std::shared_ptr<std::unique_ptr<MappedText>>& held, const std::string& path,
                         std::int16_t saveButton, const DiskStamp& stamp);
    // The save's last steps on the window's thread, once the file is written.
    void AfterWrite(const std::shared_ptr<SavePlan>& plan, SaveTarget::Saved saved);
    void EndSave(SaveTarget::Saved saved);
    // Shows the saved file anew from its map, the caret where it was, then runs `done`.
    void ReadAgainAfterSave(std::function<void()> done);
    // What another program did to the file shown since it was last looked
    // at: "" when nothing that changes what is shown (it may have grown),
    // else "cut short" or "rewritten".
    std::string ChangeOfShownFile();
    // Shows the file again as it is now, near the line of the caret.
    void ShowAgainFromDisk(const std::string& what);

    PageContext& m_context;
    SaveTarget& m_target;
    // The file of the big text shown, and how it was when last looked at.
    std::string m_shownPath;
    DiskStamp m_shown;
    // A change found by a scroll, for the timer to show.
    std::string m_pendingChange;
};

} // namespace tarnwick
