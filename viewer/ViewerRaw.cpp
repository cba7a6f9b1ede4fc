// The viewer's raw dump: its first window, the windows the scroll bar moves
// to, the mode buttons and what a failed dump shows.
#include "viewer/Viewer.h"

#include "common/PlatformError.h"

#include <new>

namespace tarnwick {

namespace {

// The first window reads groups until this many bytes are read: five groups.
constexpr std::uint64_t RawWindowBytes = 5120;

} // namespace

void Viewer::LoadRaw(const std::string& FilePath, std::int32_t& FileSize, std::int16_t LoadMethod)
{
    if (!LetEditsGo("before another file is shown"))
        return;
    const std::uint64_t generation = ++m_generation;
    DiskTimer.SetEnabled(false);
    m_shownPath.clear();
    RawMethod = LoadMethod;
    RawPath = FilePath;
    RawSize = FileSize;
    Loading = -1;
    // The dump replaces any editable text: Save must never write it.
    SaveBut.SetVisible(false);
    Text.SetLocked(true);
    std::unique_ptr<BinaryFile> file;
    try {
        file = Files().OpenBinary(FilePath, BinaryAccess::Read);
        // Shown first: the client area is known once the desktop frames the window.
        Form.Show();
        Text.SetWidth(Form.ScaleWidth() - TextView.Width() - RawBar.Width());
        Text.SetVisible(true);
        Form.SetCaption(FilePath);
        for (Button* button : {&HexView, &DecView, &TextView}) {
            button->SetVisible(true);
            button->SetBackColor(SystemColour::ButtonFace);
        }
        RawBar.SetVisible(true);
        LoadLbl.SetCaption("");
        LoadLbl.SetVisible(true);

        if (FileSize == 0)
            FileSize = 1;
        // The bar spans the bytes the file holds, whatever its size: a step
        // covers several kilobytes where the kilobytes do not fit 16 bits.
        m_rawScale = ScaleRawBar(file->Length());
        RawBar.SetMin(1);
        RawBar.SetMax(m_rawScale.Max);
        RawBar.SetValue(1);
        Button& chosen = LoadMethod == HexForm ? HexView : LoadMethod == DecimalForm ? DecView : TextView;
        chosen.SetBackColor(SystemColour::Highlight3D);

        std::string dump;
        std::uint64_t position = 0;
        if (!ReadFirstWindow(*file, LoadMethod, generation, dump, position))
            return;

        file->Close();
        ShowKilobytes(1, static_cast<std::int64_t>(position / 1024));
        for (Label* label : {&StartKBLbl, &ToLbl, &FinishKBLbl})
            label->SetVisible(true);

        Text.SetText(std::move(dump));
        SaveBut.SetVisible(false);
        Text.SetLocked(true);
        Text.SetVisible(true);
        Percentlbl.SetVisible(false);
        LoadLbl.SetVisible(false);
        Image1.SetVisible(false);
        if (Loading == -1)
            Form.Show();
        Loading = 0;
    } catch (const PlatformError& error) {
        ShowRawFailure(FilePath, error.Number(), error.Description());
        for (Button* button : {&HexView, &DecView, &TextView})
            button->SetVisible(false);
    } catch (const std::bad_alloc&) {
        ShowRawFailure(FilePath, 7, "Out of memory");
        for (Button* button : {&HexView, &DecView, &TextView})
            button->SetVisible(false);
    }
}

void Viewer::GetRaw(const std::string& FilePath, std::int32_t StartKByte, std::int32_t FinishKByte,
                    std::int16_t LoadMethod)
{
    const std::uint64_t generation = m_generation;
    try {
        LoadLbl.SetVisible(true);
        auto file = Files().OpenBinary(FilePath, BinaryAccess::Read);
        std::uint64_t position = static_cast<std::uint64_t>(std::max(0, StartKByte)) * 1024;
        std::int32_t counter = 0;
        std::string dump;
        for (std::int32_t k = StartKByte; k <= FinishKByte; ++k) {
            ReadDumpGroup(*file, position, dump, LoadMethod);
            LoadLbl.SetBackColor(counter % 2 ? SystemColour::Highlight3D : SystemColour::ButtonFace);
            // A handful of groups a window: each may run the event loop.
            YieldNow();
            // A load begun meanwhile owns the window now.
            if (generation != m_generation)
                return;
            if (file->Eof())
                break;
            ++counter;
        }
        ShowKilobytes(StartKByte, static_cast<std::int64_t>(StartKByte) + counter);
        file->Close();
        LoadLbl.SetVisible(false);
        Text.SetText(std::move(dump));
    } catch (const PlatformError& error) {
        ShowRawFailure(FilePath, error.Number(), error.Description());
    } catch (const std::bad_alloc&) {
        ShowRawFailure(FilePath, 7, "Out of memory");
    }
}

// The bar back at its top: the first window again, from the file's first
// byte, labelled as the load labelled it.
bool Viewer::ReadFirstWindow(BinaryFile& file, std::int16_t method, std::uint64_t generation, std::string& dump,
                             std::uint64_t& position)
{
    for (int counter = 0; !file.Eof() && position < RawWindowBytes; ++counter) {
        ReadDumpGroup(file, position, dump, method);
        LoadLbl.SetBackColor(counter % 2 ? SystemColour::Highlight3D : SystemColour::ButtonFace);
        // A handful of groups a window: each may run the event loop.
        YieldNow();
        if (generation != m_generation)
            return false;
    }
    return true;
}

void Viewer::ShowTopWindow()
{
    const std::uint64_t generation = m_generation;
    try {
        LoadLbl.SetVisible(true);
        auto file = Files().OpenBinary(RawPath, BinaryAccess::Read);
        std::string dump;
        std::uint64_t position = 0;
        if (!ReadFirstWindow(*file, RawMethod, generation, dump, position))
            return;
        file->Close();
        ShowKilobytes(1, static_cast<std::int64_t>(position / 1024));
        LoadLbl.SetVisible(false);
        Text.SetText(std::move(dump));
    } catch (const PlatformError& error) {
        ShowRawFailure(RawPath, error.Number(), error.Description());
    } catch (const std::bad_alloc&) {
        ShowRawFailure(RawPath, 7, "Out of memory");
    }
}

void Viewer::ShowKilobytes(std::int64_t start, std::int64_t finish)
{
    const std::string first = std::to_string(start);
    const std::string last = std::to_string(finish);
    StartKBLbl.SetCaption(first);
    FinishKBLbl.SetCaption(last);
    ToLbl.SetToolTipText("Currently viewing KB " + first + " to " + last);
}

void Viewer::ShowRawFailure(const std::string& path, int number, const std::string& description)
{
    // Nothing of the window shown before stays beside the message: no
    // caption, bar, kilobyte labels or picture of another file.
    Form.SetCaption(path);
    for (Control* control : std::initializer_list<Control*>{&RawBar, &StartKBLbl, &ToLbl, &FinishKBLbl, &LoadLbl,
                                                            &Image1, &Percentlbl, &SaveBut})
        control->SetVisible(false);
    Text.SetLocked(true);
    Text.SetText("The file couldn't be loaded beacause of: Error " + std::to_string(number) + " " + description);
    Text.SetVisible(true);
    Form.Show();
}

void Viewer::RawBar_Change()
{
    if (Loading == -1)
        return;
    // A change while a window is still being read is read once that one ends.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    do {
        m_readAgain = false;
        const std::int16_t value = RawBar.Value();
        if (value <= RawBar.Min()) {
            ShowTopWindow();
        } else {
            const std::int64_t start = m_rawScale.StartOf(value);
            GetRaw(RawPath, static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + m_rawScale.Groups() - 1),
                   RawMethod);
        }
    } while (m_readAgain && Loading != -1);
    m_reading = false;
}

void Viewer::ModeClicked(std::int16_t method)
{
    if (Loading != 0)
        return;
    std::int32_t size = RawSize;
    LoadRaw(RawPath, size, method);
}

void Viewer::HexView_Click() { ModeClicked(HexForm); }
void Viewer::DecView_Click() { ModeClicked(DecimalForm); }
void Viewer::TextView_Click() { ModeClicked(TextForm); }

} // namespace tarnwick
