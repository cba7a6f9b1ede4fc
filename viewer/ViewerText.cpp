// The viewer's text: loading it, saving it back byte for byte, and the
// questions that keep unsaved edits from being lost.
#include "viewer/Viewer.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "toolkit/WakeableWait.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <cstdint>
#include <new>

namespace tarnwick {

namespace {

// A text is read in blocks of this size, with a yield between them.
constexpr std::size_t TextBlock = 4 * 1024 * 1024;

// Asks for large pages under a big buffer not yet touched: a text of tens of
// megabytes otherwise spends much of its load in the kernel's page faults.
void AdviseLargePages(char* data, std::size_t size)
{
    constexpr std::uintptr_t Large = 2 * 1024 * 1024;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + Large - 1) & ~(Large - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(Large - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

void Viewer::LoadTextFile(const std::string& FilePath, std::int16_t& SaveButton)
{
    if (!LetEditsGo("before another file is shown"))
        return;
    // Taken before the file is read, so that a change made while it is read
    // is noticed at Save too.
    const DiskStamp stamp = StampOf(FilePath);
    const std::uint64_t generation = ++m_generation;
    DiskTimer.SetEnabled(false);
    m_shownPath.clear();
    const auto stillWanted = [&] { return Loading != 0 && generation == m_generation; };
    // Nothing typed or clicked while the text loads may reach a file: Save
    // goes and the box locks before the first yield.
    SaveBut.SetVisible(false);
    Text.SetLocked(true);
    Text.SetText("Loading...");
    Loading = -1;
    std::string text;
    TextFormat format;
    try {
        auto file = Files().OpenBinary(FilePath, BinaryAccess::Read);
        const std::uint64_t length = file->Length();
        if (length > MappedText::Threshold) {
            // Too big to read whole: shown from a map.
            file->Close();
            file.reset();
            LoadMappedText(FilePath, SaveButton, generation, stamp);
            return;
        }
        // The whole file in one string, read in blocks with a yield between.
        if (length > text.max_size())
            throw std::bad_alloc();
        text.reserve(static_cast<std::size_t>(length));
        AdviseLargePages(text.data(), text.capacity());
        text.resize(static_cast<std::size_t>(length));
        std::size_t done = 0;
        while (done < text.size()) {
            const std::size_t want = std::min(TextBlock, text.size() - done);
            const std::size_t got = file->Read(done + 1, reinterpret_cast<std::uint8_t*>(text.data() + done), want);
            done += got;
            if (got < want)
                break;
            Yield();
            if (!stillWanted())
                return;
        }
        text.resize(done);
        file->Close();
        // Each line ends with a yield; closing the viewer meanwhile stops the load.
        if (!DecodeText(text, format, [&] {
                Yield();
                return stillWanted();
            }))
            return;
    } catch (const std::exception&) {
        // The failure text must never become something Save could write.
        SaveBut.SetVisible(false);
        Text.SetLocked(true);
        Text.SetText("The 'text' file couldn't be loaded. Sorry.");
        Text.SetVisible(true);
        Form.Show();
        return;
    }

    Form.Show();
    Text.SetText(std::move(text));
    SaveBut.SetVisible(false);
    Text.SetLocked(true);
    Text.SetWidth(Form.ScaleWidth());
    if (SaveButton == -1) {
        Text.SetWidth(Form.ScaleWidth() - SaveBut.Width());
        SaveBut.SetVisible(true);
        SavePath = FilePath;
        m_disk = stamp;
        m_saveFormat = std::move(format);
        Text.SetLocked(false);
    }
    Text.SetVisible(true);
    Percentlbl.SetVisible(false);
    Image1.SetVisible(false);
    HideRawControls();
    Form.SetCaption(FilePath);
    Form.Show();
}

void Viewer::SaveBut_Click()
{
    // Only a text that finished loading editable can be saved.
    if (!SaveBut.Visible() || Text.Locked())
        return;
    SaveText();
}

bool Viewer::SaveText()
{
    // Another program's changes are not written over unasked.
    if (!MayWriteOverFile())
        return false;
    // One place says why any save failed; the edits stay in the viewer.
    try {
        return Mapped() ? SaveMappedText() : SaveWholeText();
    } catch (const PlatformError& error) {
        ShowSaveFailure(error.Text());
    } catch (const std::bad_alloc&) {
        ShowSaveFailure("Out of memory (7)");
    }
    return false;
}

bool Viewer::SaveWholeText()
{
    // Written beside the file and put in its place only when complete, so a
    // failure leaves the file as it was and the text in the viewer. The
    // encoding and the writing run beside the window, which stays locked.
    const std::string text = Text.Text();
    std::string bytes;
    TextFormat saved;
    bool encoded = false;
    BesideWindow([&] { encoded = EncodeText(text, m_saveFormat, bytes, &saved); });
    if (!encoded) {
        if (!MaySaveInUtf8(m_saveFormat.Encoding))
            return false;
        TextFormat utf8 = m_saveFormat;
        utf8.Encoding = TextEncoding::Utf8;
        utf8.ByteOrderMark = false;
        utf8.Escapes = false;
        BesideWindow([&] { EncodeText(text, utf8, bytes, &saved); });
    }
    auto output = Files().OpenTextOutput(SavePath);
    BesideWindow([&] {
        output->Write(bytes);
        output->Commit();
    });
    m_saveFormat = std::move(saved);
    m_disk = StampOf(SavePath);
    return true;
}

bool Viewer::MaySaveInUtf8(TextEncoding encoding)
{
    const std::string question = "The text now holds characters that " + EncodingName(encoding) +
                                 ", the encoding of " + SavePath + ", cannot hold.\nSave the file in " +
                                 EncodingName(TextEncoding::Utf8) + " instead?";
    return m_desktop.MsgBox(question, MsgButtons::YesNo, DefaultTitle) == MsgResult::Yes;
}

void Viewer::ShowSaveFailure(const std::string& reason)
{
    m_desktop.MsgBox("The file " + SavePath + " couldn't be saved: " + reason +
                         ".\nThe text stays in the viewer, unsaved.",
                     MsgButtons::OkOnly, DefaultTitle);
}

void Viewer::BesideWindow(const std::function<void()>& work, const std::function<void()>& afterward)
{
    m_saving = true;
    const bool wasLocked = Text.Locked();
    Text.SetLocked(true);
    SaveBut.SetEnabled(false);
    const int pointer = Form.MousePointer();
    Form.SetMousePointer(Hourglass);
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    // A test's fault hook goes with the work.
    std::thread worker([&, hook = CurrentFaultHook()] {
        const ScopedFaultHook carried(hook);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        WakeWaits();
    });
    while (!done)
        YieldWaitFor(1000, [&] { return done.load(); });
    worker.join();
    if (!failure && afterward) {
        try {
            afterward();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_saving = false;
    Form.SetMousePointer(pointer);
    SaveBut.SetEnabled(true);
    Text.SetLocked(wasLocked);
    if (failure)
        std::rethrow_exception(failure);
}

bool Viewer::HasUnsavedEdits() const
{
    if (!SaveBut.Visible() || Text.Locked() || !Text.Modified())
        return false;
    if (Mapped())
        return !Text.Store().SameAsSource();
    return !SameLines(Text.Text(), m_saveFormat);
}

bool Viewer::LetEditsGo(const char* when)
{
    // A save under way reads the text shown: nothing replaces it until it is done.
    if (m_saving)
        return false;
    if (!HasUnsavedEdits())
        return true;
    const MsgResult answer = m_desktop.MsgBox(
        "The text of " + SavePath + " has changes that are not saved.\nSave them " + when + "?",
        MsgButtons::YesNoCancel, DefaultTitle);
    if (answer == MsgResult::No)
        return true;
    if (answer == MsgResult::Yes && SaveText())
        return true;
    // The edits stay: the user goes on with them in the viewer, not in the
    // window that was active when the question came.
    if (Form.IsShown())
        Text.SetFocus();
    return false;
}

void Viewer::Form_QueryUnload(bool& cancel)
{
    // Closing stops a load under way at once; only finished, edited text is
    // asked about, and a save under way finishes first.
    if (!LetEditsGo("before the viewer closes"))
        cancel = true;
}

} // namespace tarnwick
