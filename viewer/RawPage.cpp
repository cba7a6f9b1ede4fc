// The viewer's raw dump: its first window, the windows the scroll bar moves
// to, and what a failed dump shows. Each window is read by a job and shown
// in its completion; a newer window or load, or a close, drops it.
#include "viewer/RawPage.h"

#include "common/PlatformError.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace tarnwick {

namespace {

// The first window reads groups until this many bytes are read: five groups.
constexpr std::uint64_t RawWindowBytes = 5120;

// A window of the dump, read beside the window.
struct RawRead {
    std::shared_ptr<BinaryFile> File;
    std::int16_t Method = 0;
    std::string Dump;
    std::uint64_t Position = 0;
    // Groups read, less the one the file ended in (a window below the top),
    // or the last group's count (the first window): its parity colours LoadLbl.
    std::int64_t Counter = 0;
    std::atomic<bool> Stop{false};
};

// Reads the first window into `read`, group by group.
void ReadFirstWindow(RawRead& read)
{
    for (int counter = 0; !read.File->Eof() && read.Position < RawWindowBytes && !read.Stop; ++counter) {
        ReadDumpGroup(*read.File, read.Position, read.Dump, read.Method);
        read.Counter = counter;
    }
    read.File->Close();
}

Colour GroupColour(std::int64_t counter)
{
    return counter % 2 ? SystemColour::Highlight3D : SystemColour::ButtonFace;
}

} // namespace

void RawPage::Load(const std::string& FilePath, std::int32_t& FileSize, std::int16_t LoadMethod)
{
    ViewerControls& ui = m_context.Ui;
    ui.DiskTimer.SetEnabled(false);
    m_method = LoadMethod;
    m_path = FilePath;
    m_size = FileSize;
    m_context.Loading = -1;
    // Another load under way gives way to this one.
    m_context.Jobs.DropLoads();
    // The dump replaces any editable text: Save must never write it.
    ui.SaveBut.SetVisible(false);
    ui.Text.SetLocked(true);
    auto read = std::make_shared<RawRead>();
    read->Method = LoadMethod;
    try {
        read->File = m_context.Files().OpenBinary(FilePath, BinaryAccess::Read);
        // Shown first: the client area is known once the desktop frames the window.
        ui.Form.Show();
        ui.Text.SetWidth(ui.Form.ScaleWidth() - ui.TextView.Width() - ui.RawBar.Width());
        ui.Text.SetVisible(true);
        ui.Form.SetCaption(FilePath);
        for (Button* button : {&ui.HexView, &ui.DecView, &ui.TextView}) {
            button->SetVisible(true);
            button->SetBackColor(SystemColour::ButtonFace);
        }
        ui.RawBar.SetVisible(true);
        ui.LoadLbl.SetCaption("");
        ui.LoadLbl.SetVisible(true);

        if (FileSize == 0)
            FileSize = 1;
        // The bar spans the bytes the file holds, whatever its size: a step
        // covers several kilobytes where the kilobytes do not fit 16 bits.
        m_scale = ScaleRawBar(read->File->Length());
        ui.RawBar.SetMin(1);
        ui.RawBar.SetMax(m_scale.Max);
        ui.RawBar.SetValue(1);
        Button& chosen = LoadMethod == HexForm ? ui.HexView : LoadMethod == DecimalForm ? ui.DecView : ui.TextView;
        chosen.SetBackColor(SystemColour::Highlight3D);
    } catch (...) {
        ShowFailure(FilePath, std::current_exception());
        return;
    }
    m_context.Jobs.Start(
        ViewerJobs::Kind::Load, [read] { ReadFirstWindow(*read); },
        [this, read, FilePath](std::exception_ptr failure) {
            if (failure) {
                ShowFailure(FilePath, failure);
                return;
            }
            ViewerControls& ui = m_context.Ui;
            ui.LoadLbl.SetBackColor(GroupColour(read->Counter));
            ShowKilobytes(1, static_cast<std::int64_t>(read->Position / 1024));
            for (Label* label : {&ui.StartKBLbl, &ui.ToLbl, &ui.FinishKBLbl})
                label->SetVisible(true);
            ui.Text.SetText(std::move(read->Dump));
            ui.SaveBut.SetVisible(false);
            ui.Text.SetLocked(true);
            ui.Text.SetVisible(true);
            ui.Percentlbl.SetVisible(false);
            ui.LoadLbl.SetVisible(false);
            ui.Image1.SetVisible(false);
            if (m_context.Loading == -1)
                ui.Form.Show();
            m_context.Loading = 0;
        },
        [read] { read->Stop = true; });
}

void RawPage::Window(const std::string& FilePath, std::int32_t StartKByte, std::int32_t FinishKByte,
                     std::int16_t LoadMethod)
{
    m_context.Jobs.DropLoads();
    auto read = std::make_shared<RawRead>();
    read->Method = LoadMethod;
    try {
        m_context.Ui.LoadLbl.SetVisible(true);
        read->File = m_context.Files().OpenBinary(FilePath, BinaryAccess::Read);
    } catch (...) {
        ShowFailure(FilePath, std::current_exception());
        return;
    }
    read->Position = static_cast<std::uint64_t>(std::max(0, StartKByte)) * 1024;
    m_context.Jobs.Start(
        ViewerJobs::Kind::Load,
        [read, StartKByte, FinishKByte] {
            for (std::int32_t k = StartKByte; k <= FinishKByte && !read->Stop; ++k) {
                ReadDumpGroup(*read->File, read->Position, read->Dump, read->Method);
                if (read->File->Eof())
                    break;
                ++read->Counter;
            }
            read->File->Close();
        },
        [this, read, FilePath, StartKByte](std::exception_ptr failure) {
            if (failure) {
                ShowFailure(FilePath, failure);
                return;
            }
            ViewerControls& ui = m_context.Ui;
            ui.LoadLbl.SetBackColor(GroupColour(read->Counter));
            ShowKilobytes(StartKByte, static_cast<std::int64_t>(StartKByte) + read->Counter);
            ui.LoadLbl.SetVisible(false);
            ui.Text.SetText(std::move(read->Dump));
        },
        [read] { read->Stop = true; });
}

void RawPage::TopWindow()
{
    m_context.Jobs.DropLoads();
    auto read = std::make_shared<RawRead>();
    read->Method = m_method;
    try {
        m_context.Ui.LoadLbl.SetVisible(true);
        read->File = m_context.Files().OpenBinary(m_path, BinaryAccess::Read);
    } catch (...) {
        ShowFailure(m_path, std::current_exception());
        return;
    }
    m_context.Jobs.Start(
        ViewerJobs::Kind::Load, [read] { ReadFirstWindow(*read); },
        [this, read, path = m_path](std::exception_ptr failure) {
            if (failure) {
                ShowFailure(path, failure);
                return;
            }
            ViewerControls& ui = m_context.Ui;
            ui.LoadLbl.SetBackColor(GroupColour(read->Counter));
            ShowKilobytes(1, static_cast<std::int64_t>(read->Position / 1024));
            ui.LoadLbl.SetVisible(false);
            ui.Text.SetText(std::move(read->Dump));
        },
        [read] { read->Stop = true; });
}

void RawPage::BarChanged()
{
    if (m_context.Loading == -1)
        return;
    // A move while a window is still being read supersedes it: the latest window shows.
    const std::int16_t value = m_context.Ui.RawBar.Value();
    if (value <= m_context.Ui.RawBar.Min()) {
        TopWindow();
        return;
    }
    const std::int64_t start = m_scale.StartOf(value);
    Window(m_path, static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + m_scale.Groups() - 1), m_method);
}

void RawPage::ShowKilobytes(std::int64_t start, std::int64_t finish)
{
    const std::string first = std::to_string(start);
    const std::string last = std::to_string(finish);
    m_context.Ui.StartKBLbl.SetCaption(first);
    m_context.Ui.FinishKBLbl.SetCaption(last);
    m_context.Ui.ToLbl.SetToolTipText("Currently viewing KB " + first + " to " + last);
}

void RawPage::ShowFailure(const std::string& path, std::exception_ptr failure)
{
    int number = 0;
    std::string description;
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& error) {
        number = error.Number();
        description = error.Description();
    } catch (const std::bad_alloc&) {
        number = 7;
        description = "Out of memory";
    } catch (const std::exception& error) {
        description = error.what();
    }
    // Nothing of the window shown before stays beside the message: no
    // caption, bar, kilobyte labels or picture of another file.
    ViewerControls& ui = m_context.Ui;
    ui.Form.SetCaption(path);
    for (Control* control : std::initializer_list<Control*>{&ui.RawBar, &ui.StartKBLbl, &ui.ToLbl, &ui.FinishKBLbl,
                                                            &ui.LoadLbl, &ui.Image1, &ui.Percentlbl, &ui.SaveBut})
        control->SetVisible(false);
    // A first window that fails leaves no mode buttons; Loading stays -1.
    if (m_context.Loading == -1)
        for (Button* button : {&ui.HexView, &ui.DecView, &ui.TextView})
            button->SetVisible(false);
    ui.Text.SetLocked(true);
    ui.Text.SetText("The file couldn't be loaded beacause of: Error " + std::to_string(number) + " " + description);
    ui.Text.SetVisible(true);
    ui.Form.Show();
}

} // namespace tarnwick
