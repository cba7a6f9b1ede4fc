// The viewer's text for files too big to read whole: shown from a map of
// the file, saved by streaming the lines not edited from that map; and the
// question before a save writes over a file another program changed.
#include "viewer/Viewer.h"

#include "common/PlatformError.h"
#include "toolkit/WakeableWait.h"
#include "viewer/MappedSave.h"

#include <new>

namespace tarnwick {

namespace {

// Lines found before the first screen is shown.
constexpr std::size_t FirstScreen = 256;

// Why a text is not saved from a map a part of which could not be read.
constexpr const char* Unreadable = "a part of it could not be read from the disk and shows as zeros, so the lines "
                                   "not edited cannot be written from it";

} // namespace

const MappedText* Viewer::Mapped() const
{
    return dynamic_cast<const MappedText*>(Text.Store().Source());
}

void Viewer::LoadMappedText(const std::string& path, std::int16_t saveButton, std::uint64_t generation,
                            const DiskStamp& stamp)
{
    const auto stillWanted = [&] { return Loading != 0 && generation == m_generation; };
    std::unique_ptr<MappedText> text = MappedText::Open(Files().MapFile(path), [] { WakeWaits(); });
    const MappedText* source = text.get();
    // The first screen shows as soon as its lines are found.
    while (source->LineCount() < FirstScreen && !source->Complete()) {
        YieldWaitFor(100, [&] { return !stillWanted() || source->LineCount() >= FirstScreen || source->Complete(); });
        if (!stillWanted())
            return;
    }
    Form.Show();
    Text.SetSource(std::move(text));
    Text.SetLocked(true);
    Text.SetWidth(Form.ScaleWidth());
    Text.SetVisible(true);
    Percentlbl.SetVisible(false);
    Image1.SetVisible(false);
    HideRawControls();
    Form.SetCaption(path);
    // The rest of the lines join the scroll range as the scan finds them;
    // the text can be edited once all are found.
    // A load begun during a yield replaces the source: it is asked about
    // only while this load is still wanted.
    while (!source->Complete()) {
        YieldWaitFor(200, [&] { return !stillWanted() || source->Complete(); });
        if (!stillWanted())
            return;
        Text.TakeNewLines();
    }
    Text.TakeNewLines();
    // From now on another program's changes to the file are looked for.
    m_shownPath = path;
    m_shown = stamp;
    m_changedUnder.clear();
    m_pendingChange.clear();
    DiskTimer.SetInterval(1000);
    DiskTimer.SetEnabled(true);
    if (saveButton == -1) {
        Text.SetWidth(Form.ScaleWidth() - SaveBut.Width());
        SaveBut.SetVisible(true);
        SavePath = path;
        m_disk = stamp;
        Text.SetLocked(false);
    }
    Form.Show();
}

bool Viewer::SaveMappedText()
{
    const MappedText* text = Mapped();
    if (!text->File().Intact()) {
        ShowSaveFailure("another program cut it short while it was shown, so the lines not edited can no "
                        "longer be read from it");
        return false;
    }
    if (text->File().Faulted()) {
        ShowSaveFailure(Unreadable);
        return false;
    }
    std::vector<SavePart> parts;
    bool converted = false;
    if (!PlanMappedSave(Text.Store(), *text, parts)) {
        if (!MaySaveInUtf8(text->Format().Encoding))
            return false;
        PlanMappedSave(Text.Store(), *text, parts, true);
        converted = true;
    }
    // Changed on disk since it was shown (and the user still wants it
    // saved), the lines not edited are written only if the map still
    // holds them as they were read: another program that wrote over the
    // file in place changed them under the map.
    const bool changed = !(StampOf(SavePath) == m_disk);
    bool changedUnder = false;
    auto output = Files().OpenTextOutput(SavePath);
    // The file is replaced beside the window. A content that must be
    // written over the file in place (several names, or an owner a new
    // file cannot take) changes what is mapped: that last step waits for
    // the window's thread, and the text is read anew from the file
    // before anything is painted from the map again. The commit alone
    // says which it was.
    Committed how = Committed::NotYet;
    BesideWindow(
        [&] {
            if (changed)
                for (const SavePart& part : parts)
                    if (part.Own.empty() && !text->Unchanged(part.From, part.To)) {
                        changedUnder = true;
                        return;
                    }
            WriteMappedSave(parts, *text, *output);
            // Cut short meanwhile, the map read zeros where the lines were: not put in place.
            if (!text->File().Intact())
                throw PlatformError(PathFileAccessError, "Another program cut the file short during the save");
            if (text->File().Faulted())
                throw PlatformError(PathFileAccessError, Unreadable);
            how = output->CommitTelling(false);
        },
        [&] {
            if (changedUnder)
                return;
            if (how == Committed::NotYet)
                how = output->CommitTelling(true);
            // A file saved in another encoding is read anew too, so that the
            // next save writes the lines not edited in that encoding.
            if (how == Committed::WrittenInPlace || converted)
                ReadAgainAfterSave();
        });
    if (changedUnder) {
        ShowSaveFailure("another program changed the lines not edited while they were shown, so they can no "
                        "longer be written as they were read. Copy the changes, and open the file again to "
                        "see it as it is now");
        return false;
    }
    Text.MarkSaved();
    m_disk = StampOf(SavePath);
    m_shown = m_disk;
    m_changedUnder.clear();
    return true;
}

void Viewer::ReadAgainAfterSave()
{
    const TextPlace caret = Text.Caret();
    // Nothing may be painted from the old map, whose bytes changed under it.
    std::unique_ptr<MappedText> fresh = MappedText::Open(Files().MapFile(SavePath), [] { WakeWaits(); });
    const MappedText* source = fresh.get();
    Text.SetSource(std::move(fresh));
    while (!source->Complete()) {
        YieldWaitFor(200, [&] { return source->Complete(); });
        Text.TakeNewLines();
    }
    Text.TakeNewLines();
    Text.SetCaret(caret);
}

Viewer::DiskStamp Viewer::StampOf(const std::string& path)
{
    DiskStamp stamp;
    try {
        const auto file = Files().GetFile(path);
        stamp.Size = file->Size();
        stamp.Time = file->DateLastModified();
        stamp.Known = true;
    } catch (const PlatformError&) {
    }
    return stamp;
}

bool Viewer::MayWriteOverFile()
{
    // A file that is gone, or is no file now, is left to the save, which
    // says why it fails or writes the file anew.
    const DiskStamp now = StampOf(SavePath);
    if (!now.Known || now == m_disk)
        return true;
    const std::string how = m_changedUnder.empty() ? "changed" : m_changedUnder;
    return m_desktop.MsgBox("The file " + SavePath + " was " + how + " on disk, by another program, since it was "
                            "shown here.\nSave the text of the viewer over it anyway?",
                            MsgButtons::YesNo, DefaultTitle)
           == MsgResult::Yes;
}

} // namespace tarnwick
