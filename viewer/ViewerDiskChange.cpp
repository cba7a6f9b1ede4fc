// Noticing that another program cut short or rewrote the file of a big text
// while it is shown (a log rotated under the viewer): looked at every second
// and after every scroll, by the file's size and time, and shown again from
// the file as it is now, near the line the caret was on.
#include "viewer/Viewer.h"

#include "toolkit/WakeableWait.h"

#include <algorithm>
#include <exception>

namespace tarnwick {

std::string Viewer::ChangeOfShownFile()
{
    const MappedText* text = Mapped();
    if (!text || !text->Complete() || m_shownPath.empty())
        return "";
    const DiskStamp now = StampOf(m_shownPath);
    // Gone (the map still reads what was shown), or as it was.
    if (!now.Known || now == m_shown)
        return "";
    m_shown = now;
    if (!text->File().Intact() || text->File().Faulted())
        return "cut short";
    // Grown only, the bytes shown are the ones read: its first and last
    // blocks sum as they did (found by their place in the file, so nothing
    // is looked for in bytes that may have changed).
    const std::uint64_t size = text->Bytes().size();
    if (!text->Unchanged(0, 1) || (size > 0 && !text->Unchanged(size - 1, size)))
        return "rewritten";
    return "";
}

void Viewer::DiskTimer_Timer()
{
    DiskTimer.SetInterval(1000);
    if (m_showingAgain || m_saving)
        return;
    std::string what = std::move(m_pendingChange);
    m_pendingChange.clear();
    if (what.empty())
        what = ChangeOfShownFile();
    if (what.empty())
        return;
    if (HasUnsavedEdits()) {
        // The edits stay as they are; the save asks first and writes nothing
        // from lines that can no longer be read as they were.
        if (m_changedUnder.empty())
            m_desktop.MsgBox("The file " + m_shownPath + " was " + what + " by another program while it was "
                             "shown. Your changes are kept.",
                             MsgButtons::OkOnly, DefaultTitle);
        m_changedUnder = what;
        return;
    }
    ShowAgainFromDisk(what);
}

void Viewer::Text_Scrolled()
{
    if (m_showingAgain || m_saving || !Mapped())
        return;
    // Looked at before the rows come in sight; shown again once the scroll is done.
    std::string what = ChangeOfShownFile();
    if (what.empty())
        return;
    m_pendingChange = std::move(what);
    DiskTimer.SetInterval(1);
}

void Viewer::ShowAgainFromDisk(const std::string& what)
{
    m_showingAgain = true;
    const std::uint64_t generation = m_generation;
    const std::size_t line = Text.Caret().Line;
    const bool editable = SaveBut.Visible() && !Text.Locked();
    try {
        const DiskStamp stamp = StampOf(m_shownPath);
        std::unique_ptr<MappedText> fresh = MappedText::Open(Files().MapFile(m_shownPath), [] { WakeWaits(); });
        const MappedText* source = fresh.get();
        // Nothing is painted from the old map again, nor edited until every line is found.
        Text.SetLocked(true);
        Text.SetSource(std::move(fresh));
        // Another file asked for, or the viewer closed, meanwhile, the
        // source is gone with the text it stood for: asked about no more.
        const auto stillWanted = [&] { return generation == m_generation; };
        while (stillWanted() && !source->Complete()) {
            YieldWaitFor(200, [&] { return !stillWanted() || source->Complete(); });
            if (stillWanted())
                Text.TakeNewLines();
        }
        if (!stillWanted()) {
            m_showingAgain = false;
            return;
        }
        Text.TakeNewLines();
        Text.SetCaret({std::min(line, Text.LineCount() - 1), 0});
        m_shown = stamp;
        if (editable) {
            m_disk = stamp;
            Text.SetLocked(false);
        }
    } catch (const std::exception&) {
        // Not readable now: what is shown stays, and the save says why it cannot write it.
        m_showingAgain = false;
        return;
    }
    m_showingAgain = false;
    m_desktop.MsgBox("The file " + m_shownPath + " was " + what + " by another program while it was shown. It "
                     "is shown again as it is now.",
                     MsgButtons::OkOnly, DefaultTitle);
}

} // namespace tarnwick
