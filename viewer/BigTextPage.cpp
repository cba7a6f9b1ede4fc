// The viewer's text for files too big to read whole: shown from a map of
// the file, and saved by streaming the lines not edited from that map.
#include "viewer/BigTextPage.h"

#include "common/PlatformError.h"
#include "viewer/MappedSave.h"

#include <vector>

namespace tarnwick {

namespace {

// Lines found before the first screen is shown.
constexpr std::size_t FirstScreen = 256;
// How long a wait beside the window lasts before the lines found so far join the text.
constexpr std::chrono::milliseconds FirstScreenWait{100};
constexpr std::chrono::milliseconds GrowthWait{200};

// Why a text is not saved from a map a part of which could not be read.
constexpr const char* Unreadable = "a part of it could not be read from the disk and shows as zeros, so the lines "
                                   "not edited cannot be written from it";
// Why a text is not saved over a file whose lines not edited changed under the map.
constexpr const char* LinesChanged = "another program changed the lines not edited while they were shown, so they "
                                     "can no longer be written as they were read. Copy the changes, and open the "
                                     "file again to see it as it is now";

} // namespace

// What a save writes and what it found, between its steps.
struct BigTextPage::SavePlan {
    const MappedText* Text = nullptr;
    std::vector<SavePart> Parts;
    bool Converted = false;
    // Changed on disk since it was shown (and the user still wants it saved).
    bool Changed = false;
    std::shared_ptr<TextOutput> Output;
    Committed How = Committed::NotYet;

    // "" while the map holds the lines not edited as they were read, else
    // why they cannot be written.
    std::string LinesAsRead() const
    {
        for (const SavePart& part : Parts)
            if (part.Own.empty() && !Text->Unchanged(part.From, part.To))
                return LinesChanged;
        return {};
    }
};

const MappedText* BigTextPage::Mapped() const
{
    return dynamic_cast<const MappedText*>(m_context.Ui.Text.Store().Source());
}

void BigTextPage::Forget()
{
    m_context.Ui.DiskTimer.SetEnabled(false);
    m_shownPath.clear();
}

void BigTextPage::Await(Step step, const std::shared_ptr<ScanSignal>& signal, std::size_t lines,
                        std::chrono::milliseconds most, std::function<void()> next)
{
    auto work = [signal, lines, most] { signal->WaitFor(lines, most); };
    auto finished = [next = std::move(next)](std::exception_ptr) { next(); };
    auto stop = [signal] { signal->Stop(); };
    if (step == Step::Load)
        m_context.Jobs.Continue(std::move(work), std::move(finished), std::move(stop));
    else
        m_context.Jobs.Start(ViewerJobs::Kind::Save, std::move(work), std::move(finished), std::move(stop));
}

void BigTextPage::Grow(Step step, const std::shared_ptr<ScanSignal>& signal, const MappedText* source,
                       std::function<void()> done)
{
    // A text the box no longer shows (the viewer reset meanwhile) is not
    // followed further: what waited for it goes on.
    if (Mapped() != source) {
        done();
        return;
    }
    if (source->Complete()) {
        m_context.Ui.Text.TakeNewLines();
        done();
        return;
    }
    Await(step, signal, SIZE_MAX, GrowthWait, [this, step, signal, source, done = std::move(done)]() mutable {
        m_context.Ui.Text.TakeNewLines();
        Grow(step, signal, source, std::move(done));
    });
}

void BigTextPage::Load(const std::string& path, std::int16_t saveButton, const DiskStamp& stamp)
{
    auto signal = std::make_shared<ScanSignal>();
    // Held by the load's steps until its first screen shows; a newer load
    // or a close drops them, and the scan stops with the text.
    auto held = std::make_shared<std::unique_ptr<MappedText>>(OpenScanned(m_context.Files().MapFile(path), signal));
    ShowFirstScreen(signal, held, path, saveButton, stamp);
}

void BigTextPage::ShowFirstScreen(const std::shared_ptr<ScanSignal>& signal,
                                  const std::shared_ptr<std::unique_ptr<MappedText>>& held, const std::string& path,
                                  std::int16_t saveButton, const DiskStamp& stamp)
{
    const MappedText* source = held->get();
    // The first screen shows as soon as its lines are found.
    if (source->LineCount() < FirstScreen && !source->Complete()) {
        Await(Step::Load, signal, FirstScreen, FirstScreenWait,
              [=, this] { ShowFirstScreen(signal, held, path, saveButton, stamp); });
        return;
    }
    ViewerControls& ui = m_context.Ui;
    ui.Form.Show();
    ui.Text.SetSource(std::move(*held));
    ui.Text.SetLocked(true);
    ui.Text.SetWidth(ui.Form.ScaleWidth());
    ui.Text.SetVisible(true);
    ui.Percentlbl.SetVisible(false);
    ui.Image1.SetVisible(false);
    ui.HideRawControls();
    ui.Form.SetCaption(path);
    // The rest of the lines join the scroll range as the scan finds them;
    // the text can be edited once all are found.
    Grow(Step::Load, signal, source, [this, source, path, saveButton, stamp] {
        ViewerControls& ui = m_context.Ui;
        // From now on another program's changes to the file are looked for.
        m_shownPath = path;
        m_shown = stamp;
        m_target.ChangedUnder.clear();
        m_pendingChange.clear();
        ui.DiskTimer.SetInterval(1000);
        ui.DiskTimer.SetEnabled(true);
        // A part the disk could not give ends the text there: said, and the
        // text is shown read only, never saved as if it were the whole file.
        if (Mapped() == source && source->ReadFailure().Byte != UINT64_MAX && !source->ReadFailure().CutShort) {
            const MappedText::Unread& unread = source->ReadFailure();
            ui.Form.Show();
            m_context.Desk.MsgBox("The file " + path + " could not be read past byte " + std::to_string(unread.Byte) +
                                      " (line " + std::to_string(unread.Line + 1) + "): the disk failed to read it "
                                      "there. The text shown ends there, and it cannot be saved.",
                                  MsgButtons::OkOnly, DefaultTitle);
            return;
        }
        if (saveButton == -1) {
            ui.Text.SetWidth(ui.Form.ScaleWidth() - ui.SaveBut.Width());
            ui.SaveBut.SetVisible(true);
            m_target.Take(path, stamp);
            ui.Text.SetLocked(false);
        }
        ui.Form.Show();
    });
}

void BigTextPage::Save(std::shared_ptr<TextOutput> output, SaveTarget::Saved saved)
{
    ViewerControls& ui = m_context.Ui;
    auto plan = std::make_shared<SavePlan>();
    plan->Text = Mapped();
    const MappedText* text = plan->Text;
    if (!text->File().Intact()) {
        m_target.ShowFailure("another program cut it short while it was shown, so the lines not edited can no "
                             "longer be read from it");
        saved(false);
        return;
    }
    if (text->File().Faulted()) {
        m_target.ShowFailure(Unreadable);
        saved(false);
        return;
    }
    if (!PlanMappedSave(ui.Text.Store(), *text, plan->Parts)) {
        if (!m_target.MaySaveInUtf8(text->Format().Encoding)) {
            saved(false);
            return;
        }
        PlanMappedSave(ui.Text.Store(), *text, plan->Parts, true);
        plan->Converted = true;
    }
    // Changed on disk since it was shown, the lines not edited are written
    // only if the map still holds them as they were read: another program
    // that wrote over the file in place changed them under the map.
    plan->Changed = !(m_target.Bound() == m_target.Disk());
    plan->Output = std::move(output);
    // The file is written and put in place beside the window, in place too
    // (several names, an owner a new file cannot take, a folder that takes
    // no new file): the window is locked meanwhile, and a file written in
    // place is read anew from the file before it can be edited again. The
    // commit alone says which it was.
    m_target.Commit(
        plan->Output,
        [plan] {
            if (plan->Changed)
                if (std::string why = plan->LinesAsRead(); !why.empty())
                    return why;
            WriteMappedSave(plan->Parts, *plan->Text, *plan->Output);
            // Cut short meanwhile, the map read zeros where the lines were: not put in place.
            if (!plan->Text->File().Intact())
                throw PlatformError(PathFileAccessError, "Another program cut the file short during the save");
            if (plan->Text->File().Faulted())
                throw PlatformError(PathFileAccessError, Unreadable);
            return std::string();
        },
        // Asked again over a file changed during the save, its lines not
        // edited must still be as they were read.
        [plan] { return plan->LinesAsRead(); },
        [this, plan, saved](Committed how) {
            plan->How = how;
            AfterWrite(plan, saved);
        },
        saved);
}

void BigTextPage::AfterWrite(const std::shared_ptr<SavePlan>& plan, SaveTarget::Saved saved)
{
    // A file saved in another encoding is read anew too, so that the next
    // save writes the lines not edited in that encoding.
    if (plan->How == Committed::WrittenInPlace || plan->Converted) {
        // Nothing is edited until every line of the file as saved is found.
        m_target.Lock();
        try {
            ReadAgainAfterSave([this, saved] {
                m_target.Unlock();
                EndSave(saved);
            });
        } catch (...) {
            m_target.Unlock();
            m_target.ShowFailure(std::current_exception());
            saved(false);
        }
        return;
    }
    EndSave(saved);
}

void BigTextPage::EndSave(SaveTarget::Saved saved)
{
    m_context.Ui.Text.MarkSaved();
    m_shown = m_target.Disk();
    m_target.ChangedUnder.clear();
    saved(true);
}

void BigTextPage::ReadAgainAfterSave(std::function<void()> done)
{
    LongTextBox& box = m_context.Ui.Text;
    const TextPlace caret = box.Caret();
    // Nothing may be painted from the old map, whose bytes changed under it.
    auto signal = std::make_shared<ScanSignal>();
    std::unique_ptr<MappedText> fresh = OpenScanned(m_context.Files().MapFile(m_target.Path()), signal);
    const MappedText* source = fresh.get();
    box.SetSource(std::move(fresh));
    Grow(Step::Save, signal, source, [this, caret, done = std::move(done)] {
        m_context.Ui.Text.SetCaret(caret);
        done();
    });
}

} // namespace tarnwick
