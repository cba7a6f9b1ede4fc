// The viewer's text read whole: loading it beside the window, and saving it
// back byte for byte.
#include "viewer/TextPage.h"

#include "common/PlatformError.h"
#include "viewer/MappedText.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace tarnwick {

namespace {

// A text is read in blocks of this size, looking between them whether the
// load is still wanted.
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

// A text read and decoded beside the window.
struct TextRead {
    std::shared_ptr<BinaryFile> File;
    std::string Text;
    TextFormat Format;
    std::atomic<bool> Stop{false};
    // Where and why the file could not be read to its end; empty when it was.
    std::string Unread;

    // Reads the whole file and decodes it; false when told to stop first,
    // or when it could not be read whole (Unread says why).
    bool Run()
    {
        const std::uint64_t length = File->Length();
        if (length > Text.max_size())
            throw std::bad_alloc();
        Text.reserve(static_cast<std::size_t>(length));
        AdviseLargePages(Text.data(), Text.capacity());
        Text.resize(static_cast<std::size_t>(length));
        std::size_t done = 0;
        while (done < Text.size()) {
            const std::size_t want = std::min(TextBlock, Text.size() - done);
            std::size_t got = 0;
            try {
                got = File->Read(done + 1, reinterpret_cast<std::uint8_t*>(Text.data() + done), want);
            } catch (const PlatformError& error) {
                Unread = "It could not be read past byte " + std::to_string(done + ReadableOf(done, want)) + ": " +
                         error.Text() + ".";
                return false;
            }
            done += got;
            // Never a text cut short as if it were the whole file.
            if (got < want) {
                Unread = "It could not be read past byte " + std::to_string(done) + ": it ended there, before the " +
                         std::to_string(length) + " bytes it had when it was opened.";
                return false;
            }
            if (Stop)
                return false;
        }
        File->Close();
        // Closing the viewer, or another load, stops the decoding at the next line.
        return DecodeText(Text, Format, [this] { return !Stop.load(std::memory_order_relaxed); });
    }

    // How many of `count` bytes from `offset` can be read, a small block
    // at a time, to tell where a read that failed stopped.
    std::size_t ReadableOf(std::size_t offset, std::size_t count)
    {
        constexpr std::size_t Small = 64 * 1024;
        std::size_t done = 0;
        try {
            while (done < count) {
                const std::size_t want = std::min(Small, count - done);
                const std::size_t got =
                    File->Read(offset + done + 1, reinterpret_cast<std::uint8_t*>(Text.data() + offset + done), want);
                done += got;
                if (got < want)
                    break;
            }
        } catch (const PlatformError&) {
        }
        return done;
    }
};

} // namespace

// A save's text and bytes between its steps.
struct TextPage::SaveWork {
    std::shared_ptr<const LongTextStore::Snapshot> Text;
    TextFormat Format;
    std::string Bytes;
    TextFormat Saved;
    bool Encoded = false;
};

void TextPage::Load(const std::string& FilePath, std::int16_t SaveButton)
{
    ViewerControls& ui = m_context.Ui;
    // Taken before the file is read, so that a change made while it is read
    // is noticed at Save too.
    const DiskStamp stamp = m_target.StampOf(FilePath);
    m_context.Jobs.DropLoads();
    m_big.Forget();
    // Nothing typed or clicked while the text loads may reach a file: Save
    // goes and the box locks at once.
    ui.SaveBut.SetVisible(false);
    ui.Text.SetLocked(true);
    ui.Text.SetText("Loading...");
    m_context.Loading = -1;
    auto read = std::make_shared<TextRead>();
    try {
        read->File = m_context.Files().OpenBinary(FilePath, BinaryAccess::Read);
        if (read->File->Length() > MappedText::Threshold) {
            // Too big to read whole: shown from a map.
            read->File->Close();
            read->File.reset();
            m_big.Load(FilePath, SaveButton, stamp);
            return;
        }
    } catch (const std::exception&) {
        ShowLoadFailure();
        return;
    }
    m_context.Jobs.Start(
        ViewerJobs::Kind::Load, [read] { read->Run(); },
        [this, read, FilePath, SaveButton, stamp](std::exception_ptr failure) {
            if (failure || !read->Unread.empty()) {
                ShowLoadFailure(failure ? std::string() : read->Unread);
                return;
            }
            ViewerControls& ui = m_context.Ui;
            ui.Form.Show();
            ui.Text.SetText(std::move(read->Text));
            ui.SaveBut.SetVisible(false);
            ui.Text.SetLocked(true);
            ui.Text.SetWidth(ui.Form.ScaleWidth());
            if (SaveButton == -1) {
                ui.Text.SetWidth(ui.Form.ScaleWidth() - ui.SaveBut.Width());
                ui.SaveBut.SetVisible(true);
                m_target.Take(FilePath, stamp);
                m_saveFormat = std::move(read->Format);
                m_saved.reset();
                ui.Text.SetLocked(false);
            }
            ui.Text.SetVisible(true);
            ui.Percentlbl.SetVisible(false);
            ui.Image1.SetVisible(false);
            ui.HideRawControls();
            ui.Form.SetCaption(FilePath);
            ui.Form.Show();
        },
        [read] { read->Stop = true; });
}

void TextPage::ShowLoadFailure(const std::string& why)
{
    // The failure text must never become something Save could write.
    ViewerControls& ui = m_context.Ui;
    ui.SaveBut.SetVisible(false);
    ui.Text.SetLocked(true);
    ui.Text.SetText(why.empty() ? "The 'text' file couldn't be loaded. Sorry."
                                : "The 'text' file couldn't be loaded. Sorry.\n\n" + why);
    ui.Text.SetVisible(true);
    ui.Form.Show();
}

bool TextPage::Differs() const
{
    return !m_context.Ui.Text.Store().SameLinesAs(m_saved.get());
}

void TextPage::Save(std::shared_ptr<TextOutput> output, SaveTarget::Saved saved)
{
    // Written beside the file and put in its place only when complete, so a
    // failure leaves the file as it was and the text in the viewer. The
    // encoding and the writing run beside the window, which stays locked
    // while they do. The worker reads a snapshot of the lines, never the
    // box, and the whole text is never put together on the window's thread.
    auto work = std::make_shared<SaveWork>();
    work->Text = m_context.Ui.Text.Store().TakeSnapshot();
    work->Format = m_saveFormat;
    m_target.RunStep(
        [work] { work->Encoded = EncodeText(work->Text->Lines(), work->Format, work->Bytes, &work->Saved); },
        [this, work, output, saved] {
            if (work->Encoded) {
                Write(work, output, saved);
                return;
            }
            if (!m_target.MaySaveInUtf8(m_saveFormat.Encoding)) {
                saved(false);
                return;
            }
            work->Format.Encoding = TextEncoding::Utf8;
            work->Format.ByteOrderMark = false;
            work->Format.Escapes = false;
            m_target.RunStep([work] { EncodeText(work->Text->Lines(), work->Format, work->Bytes, &work->Saved); },
                             [this, work, output, saved] { Write(work, output, saved); }, saved);
        },
        saved);
}

void TextPage::Write(const std::shared_ptr<SaveWork>& work, std::shared_ptr<TextOutput> output,
                     SaveTarget::Saved saved)
{
    m_target.Commit(
        output,
        [work, output] {
            output->Write(work->Bytes);
            return std::string();
        },
        {},
        [this, work, saved](Committed) {
            m_saveFormat = std::move(work->Saved);
            m_saved = work->Text;
            saved(true);
        },
        saved);
}

} // namespace tarnwick
