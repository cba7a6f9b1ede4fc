#include "viewer/PicturePage.h"

#include "viewer/PictureFit.h"

#include <cmath>
#include <memory>

namespace tarnwick {

void PicturePage::Load(const std::string& FilePath)
{
    ViewerControls& ui = m_context.Ui;
    ui.DiskTimer.SetEnabled(false);
    ui.SaveBut.SetVisible(false);
    ui.Text.SetLocked(true);
    ui.Image1.SetStretch(false);
    ui.Percentlbl.SetCaption("100");
    ui.Image1.SetVisible(false);
    ui.Text.SetVisible(false);
    m_context.Jobs.DropLoads();
    const std::size_t slash = FilePath.find_last_of('\\');
    const std::string name = slash == std::string::npos ? FilePath : FilePath.substr(slash + 1);
    std::shared_ptr<BinaryFile> file;
    try {
        file = m_context.Files().OpenBinary(FilePath, BinaryAccess::Read);
    } catch (const std::exception&) {
        Show(FilePath, name, {}, std::current_exception());
        return;
    }
    // Read and decoded as a job on a thread of its own, the window answering
    // meanwhile; decoded no larger than the window shows it, so that a photo
    // of fifty megapixels costs what the window shows, and read as the format
    // the file's name says first.
    const int fitWidth = ui.Form.ScaleWidth();
    const int fitHeight = ui.Form.ScaleHeight();
    auto decoded = std::make_shared<DecodedPicture>();
    m_context.Jobs.Start(
        ViewerJobs::Kind::Load,
        [file, decoded, fitWidth, fitHeight, name] { *decoded = ReadPicture(*file, fitWidth, fitHeight, name); },
        [this, decoded, FilePath, name](std::exception_ptr failure) { Show(FilePath, name, *decoded, failure); });
}

void PicturePage::Show(const std::string& FilePath, const std::string& name, const DecodedPicture& decoded,
                       std::exception_ptr failure)
{
    ViewerControls& ui = m_context.Ui;
    try {
        if (failure)
            std::rethrow_exception(failure);
        ui.Image1.SetPicture(PictureFromDecoded(decoded));
        // A reader names the picture by its file and tells its size.
        ui.Image1.SetAccessibleName(name);
        ui.Image1.SetAccessibleDescription(std::to_string(decoded.NaturalWidth) + " \u00d7 "
                                           + std::to_string(decoded.NaturalHeight) + " pixels");
    } catch (const std::exception&) {
        // Nothing of the file shown before stays: its caption, picture or dump.
        ui.Image1.SetPicture(tarnwick::Picture());
        ui.Image1.SetAccessibleName("");
        ui.Image1.SetAccessibleDescription("");
        ui.Percentlbl.SetVisible(false);
        ui.HideRawControls();
        ui.Form.SetCaption(FilePath);
        m_context.Desk.Beep();
        return;
    }
    ui.Form.Show();
    const PictureFit fit = FitPicture(ui.Image1.Width(), ui.Image1.Height(), ui.Form.ScaleWidth(), ui.Form.ScaleHeight());
    ui.Image1.SetStretch(fit.Stretch);
    ui.Image1.SetWidth(static_cast<int>(std::lround(fit.Width)));
    ui.Image1.SetHeight(static_cast<int>(std::lround(fit.Height)));
    ui.Percentlbl.SetCaption(fit.Percent);
    ui.Percentlbl.SetToolTipText(fit.Percent);
    ui.Image1.SetVisible(true);
    ui.Percentlbl.SetVisible(true);
    ui.HideRawControls();
    ui.Form.SetCaption(FilePath);
    ui.Form.Show();
}

} // namespace tarnwick
