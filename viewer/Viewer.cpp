#include "viewer/Viewer.h"

#include "common/PlatformError.h"
#include "viewer/PictureFit.h"
#include "viewer/RawDump.h"

#include <cmath>
#include <limits>
#include <new>

namespace tarnwick {

namespace {

constexpr std::uint64_t RawWindowBytes = 5120;
// A text is read in blocks of this size, with a yield between them.
constexpr std::size_t TextBlock = 4 * 1024 * 1024;

} // namespace

Viewer::Viewer(FileSystemFactory fileSystem, Desktop& desktop)
    : m_factory(std::move(fileSystem))
    , m_desktop(desktop)
{
    Form.SetBorder(BorderStyle::FixedToolWindow);
    Form.SetShowInTaskbar(false);
    Form.SetClosesOnEscape(true);
    Form.Move(0, 0, 7575, 6255);
    Form.CentreOnScreen();

    Text.SetBordered(false);
    Text.SetAccessibleName("Text");
    RawBar.SetAccessibleName("Kilobytes");
    StartKBLbl.SetAlignment(Alignment::Center);
    StartKBLbl.SetTransparent(true);
    ToLbl.SetAlignment(Alignment::Center);
    ToLbl.SetTransparent(true);
    FinishKBLbl.SetAlignment(Alignment::Center);
    FinishKBLbl.SetTransparent(true);
    LoadLbl.SetAlignment(Alignment::Right);
    Percentlbl.SetAlignment(Alignment::Center);
    Percentlbl.SetTransparent(true);
    Percentlbl.SetForeColor(LightRed);
    ResetControls();

    HexView.Click = [this] { HexView_Click(); };
    DecView.Click = [this] { DecView_Click(); };
    TextView.Click = [this] { TextView_Click(); };
    RawBar.Change = [this] { RawBar_Change(); };
    SaveBut.Click = [this] { SaveBut_Click(); };
    Form.Unload = [this] { Form_Unload(); };

    try {
        m_files = m_factory();
    } catch (const std::exception&) {
        m_files.reset();
    }
}

FileSystemService& Viewer::Files()
{
    if (!m_files)
        m_files = m_factory();
    if (!m_files)
        throw PlatformError(PathFileAccessError);
    return *m_files;
}

// The controls as the window first shows them; closing the viewer returns to this.
void Viewer::ResetControls()
{
    Form.SetCaption("");
    Text.Move(0, 0, 6915, 6255);
    Text.SetText("Text1");
    Text.SetLocked(true);
    Text.SetVisible(false);
    Image1.SetStretch(false);
    Image1.SetPicture(tarnwick::Picture());
    Image1.Move(0, 0, 7575, 6255);
    Image1.SetVisible(true);
    RawBar.Move(6960, 0, 255, 6255);
    RawBar.SetVisible(false);
    const struct {
        Button& button;
        Bounds bounds;
    } buttons[] = {
        {TextView, {7200, 0, 375, 1095}},
        {HexView, {7200, 1080, 375, 855}},
        {DecView, {7200, 1920, 375, 855}},
        {SaveBut, {7200, 0, 375, 1095}},
    };
    for (const auto& each : buttons) {
        each.button.SetBounds(each.bounds);
        each.button.SetBackColor(SystemColour::ButtonFace);
        each.button.SetVisible(false);
    }
    const struct {
        Label& label;
        const char* caption;
        Bounds bounds;
        bool visible;
    } labels[] = {
        {StartKBLbl, "1", {7200, 5520, 375, 255}, false},
        {ToLbl, "to", {7200, 5760, 375, 255}, false},
        {FinishKBLbl, "50", {7200, 6000, 375, 255}, false},
        {LoadLbl, "Label1", {7200, 6000, 375, 255}, false},
        {Percentlbl, "100%", {6960, 0, 615, 255}, true},
    };
    for (const auto& each : labels) {
        each.label.SetCaption(each.caption);
        each.label.SetBounds(each.bounds);
        each.label.SetToolTipText("");
        each.label.SetVisible(each.visible);
    }
    LoadLbl.SetBackColor(SystemColour::ButtonFace);
}

void Viewer::HideRawControls()
{
    for (Control* control : std::initializer_list<Control*>{&TextView, &HexView, &DecView, &LoadLbl, &StartKBLbl,
                                                            &FinishKBLbl, &ToLbl, &RawBar})
        control->SetVisible(false);
}

void Viewer::LoadRaw(const std::string& FilePath, std::int32_t& FileSize, std::int16_t LoadMethod)
{
    const std::uint64_t generation = ++m_generation;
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
        if (FileSize > 20480) {
            const std::int32_t last = FileSize / 1024 - 5;
            if (last > std::numeric_limits<std::int16_t>::max())
                throw PlatformError(Overflow);
            RawBar.SetMin(1);
            RawBar.SetMax(static_cast<std::int16_t>(last));
            RawBar.SetValue(1);
        } else {
            RawBar.SetMin(1);
            RawBar.SetMax(1);
        }
        Button& chosen = LoadMethod == HexForm ? HexView : LoadMethod == DecimalForm ? DecView : TextView;
        chosen.SetBackColor(SystemColour::Highlight3D);

        std::string dump;
        std::uint64_t position = 0;
        for (int counter = 0; !file->Eof() && position < RawWindowBytes; ++counter) {
            ReadDumpGroup(*file, position, dump, LoadMethod);
            LoadLbl.SetBackColor(counter % 2 ? SystemColour::Highlight3D : SystemColour::ButtonFace);
            // A handful of groups a window: each may run the event loop.
            YieldNow();
            if (generation != m_generation)
                return;
        }

        file->Close();
        const std::string finish = std::to_string(position / 1024);
        StartKBLbl.SetCaption("1");
        FinishKBLbl.SetCaption(finish);
        ToLbl.SetToolTipText("Currently viewing KB 1 to " + finish);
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
        ShowRawFailure(error.Number(), error.Description());
    } catch (const std::bad_alloc&) {
        ShowRawFailure(7, "Out of memory");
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
        const std::string start = std::to_string(StartKByte);
        const std::string finish = std::to_string(StartKByte + counter);
        StartKBLbl.SetCaption(start);
        FinishKBLbl.SetCaption(finish);
        ToLbl.SetToolTipText("Currently viewing KB " + start + " to " + finish);
        file->Close();
        LoadLbl.SetVisible(false);
        Text.SetText(std::move(dump));
    } catch (const PlatformError& error) {
        ShowRawFailure(error.Number(), error.Description());
    } catch (const std::bad_alloc&) {
        ShowRawFailure(7, "Out of memory");
    }
}

void Viewer::ShowRawFailure(int number, const std::string& description)
{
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
        const std::int32_t value = RawBar.Value();
        GetRaw(RawPath, value, value + 5, RawMethod);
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

void Viewer::LoadTextFile(const std::string& FilePath, std::int16_t& SaveButton)
{
    const std::uint64_t generation = ++m_generation;
    const auto stillWanted = [&] { return Loading != 0 && generation == m_generation; };
    Text.SetText("Loading...");
    Loading = -1;
    std::string text;
    TextFormat format;
    try {
        auto file = Files().OpenBinary(FilePath, BinaryAccess::Read);
        // The whole file in one string, read in blocks with a yield between.
        const std::uint64_t length = file->Length();
        if (length > text.max_size())
            throw std::bad_alloc();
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
        m_saveFormat = format;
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
    // Written beside the file and put in its place only when complete, so a
    // failure leaves the file as it was and the text in the viewer.
    try {
        const std::string bytes = EncodeText(Text.Text(), m_saveFormat);
        auto output = Files().OpenTextOutput(SavePath);
        output->Write(bytes);
        output->Commit();
    } catch (const std::exception&) {
        m_desktop.Beep();
    }
}

void Viewer::LoadPic(const std::string& FilePath)
{
    ++m_generation;
    SaveBut.SetVisible(false);
    Text.SetLocked(true);
    Image1.SetStretch(false);
    Percentlbl.SetCaption("100");
    Image1.SetVisible(false);
    Text.SetVisible(false);
    try {
        auto file = Files().OpenBinary(FilePath, BinaryAccess::Read);
        const std::uint64_t length = file->Length();
        std::string bytes;
        if (length > bytes.max_size())
            throw std::bad_alloc();
        bytes.resize(static_cast<std::size_t>(length));
        bytes.resize(file->Read(1, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
        file->Close();
        Image1.SetPicture(PictureFromBytes(bytes));
    } catch (const std::exception&) {
        m_desktop.Beep();
        return;
    }
    Form.Show();
    const PictureFit fit = FitPicture(Image1.Width(), Image1.Height(), Form.ScaleWidth(), Form.ScaleHeight());
    Image1.SetStretch(fit.Stretch);
    Image1.SetWidth(static_cast<int>(std::lround(fit.Width)));
    Image1.SetHeight(static_cast<int>(std::lround(fit.Height)));
    Percentlbl.SetCaption(fit.Percent);
    Percentlbl.SetToolTipText(fit.Percent);
    Image1.SetVisible(true);
    Percentlbl.SetVisible(true);
    HideRawControls();
    Form.SetCaption(FilePath);
    Form.Show();
}

void Viewer::Form_Unload()
{
    Loading = 0;
    ResetControls();
}

} // namespace tarnwick
