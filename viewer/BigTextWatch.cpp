// Noticing that another program cut short or rewrote the file of a big text
// while it is shown (a log rotated under the viewer): looked at every second
// and after every scroll, by the file's size and time, and shown again from
// the file as it is now, near the line the caret was on.
#include "viewer/BigTextPage.h"

#include <algorithm>
#include <exception>

namespace tarnwick {

std::string BigTextPage::ChangeOfShownFile()
{
    const MappedText* text = Mapped();
    if (!text || !text->Complete() || m_shownPath.empty())
        return "";
    const DiskStamp now = m_target.StampOf(m_shownPath);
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

void BigTextPage::DiskTimer_Timer()
{
    ViewerControls& ui = m_context.Ui;
    ui.DiskTimer.SetInterval(1000);
    // A save or a showing again under way reads the file itself.
    if (m_context.Jobs.Working())
        return;
    std::string what = std::move(m_pendingChange);
    m_pendingChange.clear();
    if (what.empty())
        what = ChangeOfShownFile();
    if (what.empty())
        return;
    const bool edited = ui.SaveBut.Visible() && !ui.Text.Locked() && ui.Text.Modified()
                        && !ui.Text.Store().SameAsSource();
    if (edited) {
        // The edits stay as they are; the save asks first and writes nothing
        // from lines that can no longer be read as they were.
        if (m_target.ChangedUnder.empty())
            m_context.Desk.MsgBox("The file " + m_shownPath + " was " + what + " by another program while it was "
                                  "shown. Your changes are kept.",
                                  MsgButtons::OkOnly, DefaultTitle);
        m_target.ChangedUnder = what;
        return;
    }
    ShowAgainFromDisk(what);
}

void BigTextPage::Text_Scrolled()
{
    if (m_context.Jobs.Working() || !Mapped())
        return;
    // Looked at before the rows come in sight; shown again once the scroll is done.
    std::string what = ChangeOfShownFile();
    if (what.empty())
        return;
    m_pendingChange = std::move(what);
    m_context.Ui.DiskTimer.SetInterval(1);
}

void BigTextPage::ShowAgainFromDisk(const std::string& what)
{
    ViewerControls& ui = m_context.Ui;
    const std::size_t line = ui.Text.Caret().Line;
    const bool editable = ui.SaveBut.Visible() && !ui.Text.Locked();
    DiskStamp stamp;
    auto signal = std::make_shared<ScanSignal>();
    const MappedText* source = nullptr;
    try {
        stamp = m_target.StampOf(m_shownPath);
        std::unique_ptr<MappedText> fresh = OpenScanned(m_context.Files().MapFile(m_shownPath), signal);
        source = fresh.get();
        // Nothing is painted from the old map again, nor edited until every line is found.
        ui.Text.SetLocked(true);
        ui.Text.SetSource(std::move(fresh));
    } catch (const std::exception&) {
        // Not readable now: what is shown stays, and the save says why it cannot write it.
        return;
    }
    // Another file asked for, or the viewer closed, meanwhile, the source
    // is gone with the text it stood for: the showing again is dropped.
    m_context.Jobs.DropLoads();
    Grow(Step::Load, signal, source, [this, line, editable, stamp, what] {
        ViewerControls& ui = m_context.Ui;
        ui.Text.SetCaret({std::min(line, ui.Text.LineCount() - 1), 0});
        m_shown = stamp;
        if (editable) {
            m_target.Take(m_target.Path(), stamp);
            ui.Text.SetLocked(false);
        }
        m_context.Desk.MsgBox("The file " + m_shownPath + " was " + what + " by another program while it was "
                              "shown. It is shown again as it is now.",
                              MsgButtons::OkOnly, DefaultTitle);
    });
}

} // namespace tarnwick
