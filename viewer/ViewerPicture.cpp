#include "viewer/Viewer.h"

#include "viewer/PictureFit.h"
#include "viewer/PictureRead.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

// The viewer's picture page: a picture read and decoded beside the window as
// a job, then fitted to it with its zoom in the corner.
namespace tarnwick {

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
    const std::size_t slash = FilePath.find_last_of('\\');
    const std::string name = slash == std::string::npos ? FilePath : FilePath.substr(slash + 1);
    std::shared_ptr<BinaryFile> file;
    try {
        file = Files().OpenBinary(FilePath, BinaryAccess::Read);
    } catch (const std::exception&) {
        ShowPicture(FilePath, name, {}, std::current_exception());
        return;
    }
    // Read and decoded as a job on a thread of its own, the window answering
    // meanwhile; decoded no larger than the window shows it, so that a photo
    // of fifty megapixels costs what the window shows, and read as the format
    // the file's name says first.
    const int fitWidth = Form.ScaleWidth();
    const int fitHeight = Form.ScaleHeight();
    auto decoded = std::make_shared<DecodedPicture>();
    m_pictureReads.push_back(std::make_unique<Job>(
        [file, decoded, fitWidth, fitHeight, name] { *decoded = ReadPicture(*file, fitWidth, fitHeight, name); },
        [this, decoded, generation, FilePath, name](Job& ended) {
            const std::exception_ptr failure = ended.Failure();
            // Another file asked for meanwhile, or a close, has the window.
            if (generation == m_generation)
                ShowPicture(FilePath, name, *decoded, failure);
            // The job ends here, inside its own completion: nothing of it is
            // touched after.
            std::erase_if(m_pictureReads, [&](const std::unique_ptr<Job>& each) { return each.get() == &ended; });
        }));
}

void Viewer::ShowPicture(const std::string& FilePath, const std::string& name, const DecodedPicture& decoded,
                         std::exception_ptr failure)
{
    try {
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

} // namespace tarnwick
