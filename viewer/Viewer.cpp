#include "viewer/Viewer.h"

#include "common/PlatformError.h"
#include "toolkit/WakeableWait.h"
#include "viewer/PictureFit.h"
#include "viewer/RawDump.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <thread>

namespace tarnwick {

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
    Text.Scrolled = [this] { Text_Scrolled(); };
    DiskTimer.Tick = [this] { DiskTimer_Timer(); };
    Form.QueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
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
    DiskTimer.SetEnabled(false);
    m_shownPath.clear();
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

void Viewer::LoadPic(const std::string& FilePath)
{
    if (!LetEditsGo("before another file is shown"))
        return;
    DiskTimer.SetEnabled(false);
    m_shownPath.clear();
    SaveBut.SetVisible(false);
    Text.SetLocked(true);
    Image1.SetStretch(false);
    Percentlbl.SetCaption("100");
    Image1.SetVisible(false);
    Text.SetVisible(false);
    const std::uint64_t generation = ++m_generation;
    try {
        auto file = Files().OpenBinary(FilePath, BinaryAccess::Read);
        // Read and decoded on a thread of their own, the window answering
        // meanwhile; decoded no larger than the window shows it, so that a
        // photo of fifty megapixels costs what the window shows, and read as
        // the format the file's name says first.
        const int fitWidth = Form.ScaleWidth();
        const int fitHeight = Form.ScaleHeight();
        const std::size_t slash = FilePath.find_last_of('\\');
        const std::string name = slash == std::string::npos ? FilePath : FilePath.substr(slash + 1);
        DecodedPicture decoded;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            try {
                const std::uint64_t length = file->Length();
                std::string bytes;
                if (length > bytes.max_size())
                    throw std::bad_alloc();
                bytes.resize(static_cast<std::size_t>(length));
                bytes.resize(file->Read(1, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
                file->Close();
                decoded = DecodePicture(bytes, fitWidth, fitHeight, name);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            WakeWaits();
        });
        while (!done)
            YieldWaitFor(1000, [&] { return done.load(); });
        worker.join();
        // Another file asked for meanwhile has the window.
        if (generation != m_generation)
            return;
        if (failure)
            std::rethrow_exception(failure);
        Image1.SetPicture(PictureFromDecoded(decoded));
        // A reader names the picture by its file and tells its size.
        Image1.SetAccessibleName(name);
        Image1.SetAccessibleDescription(std::to_string(decoded.NaturalWidth) + " \u00d7 "
                                        + std::to_string(decoded.NaturalHeight) + " pixels");
    } catch (const std::exception&) {
        // Nothing of the file shown before stays: its caption, picture or dump.
        Image1.SetPicture(tarnwick::Picture());
        Image1.SetAccessibleName("");
        Image1.SetAccessibleDescription("");
        Percentlbl.SetVisible(false);
        HideRawControls();
        Form.SetCaption(FilePath);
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
    // A picture being decoded is not shown once the viewer closed.
    ++m_generation;
    ResetControls();
}

} // namespace tarnwick
