// Pictures in the viewer: natural size when they fit, shrunk to the window
// when larger, four times larger when tiny, with the zoom in the label.
#include "tests/support/Jobs.h"
#include "tests/viewer/ViewerFixture.h"

#include "toolkit/Twips.h"
#include "viewer/PictureFit.h"

#include <QAccessible>
#include <QBuffer>
#include <QWidget>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <cmath>

namespace tarnwick {
namespace {

// MakePicture saves a solid picture through Qt into the fixture's file set.
class PictureViewTest : public test::ViewerFixture {
protected:
    // A picture file of `width` x `height` pixels in `format`.
    void MakePicture(const std::string& relative, int width, int height, const char* format = "PNG")
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // An ASSERT in a void helper returns only from the helper, so the test goes on even when
        // the save fails.
        ASSERT_TRUE(image.save(&buffer, format)) << format;
        files.CreateFile(relative, bytes.toStdString());
    }
};

// Each case is compared with FitPicture applied to the picture's size in twips and the form's
// client area, so it holds at any pixel density and window size.
TEST_F(PictureViewTest, FitsShrinksOrEnlargesAndLabelsTheZoom)
{
    const struct {
        const char* name;
        int width, height; // pixels
    } cases[] = {
        {"fits", 100, 80}, {"too wide", 2000, 100}, {"too tall", 200, 1600}, {"tiny", 16, 16}, {"both", 3000, 1500},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        MakePicture("p.png", each.width, each.height);
        const auto viewer = Open();
        viewer->LoadPic("C:\\p.png");
        test::FinishJobs(*viewer);
        const PictureFit fit = FitPicture(PixelsToTwips(each.width), PixelsToTwips(each.height),
                                          viewer->Form.ScaleWidth(), viewer->Form.ScaleHeight());
        // The image's bounds are whole twips, while the fit is a double.
        EXPECT_EQ(viewer->Image1.Width(), std::lround(fit.Width));
        EXPECT_EQ(viewer->Image1.Height(), std::lround(fit.Height));
        EXPECT_EQ(viewer->Image1.Stretch(), fit.Stretch);
        EXPECT_EQ(viewer->Image1.Left(), 0);
        EXPECT_EQ(viewer->Image1.Top(), 0);
        EXPECT_EQ(viewer->Percentlbl.Caption(), fit.Percent);
        EXPECT_EQ(viewer->Percentlbl.ToolTipText(), fit.Percent);
        EXPECT_TRUE(viewer->Image1.Visible());
        EXPECT_TRUE(viewer->Percentlbl.Visible());
        EXPECT_FALSE(viewer->Text.Visible());
        EXPECT_TRUE(viewer->Form.IsShown());
        EXPECT_EQ(viewer->Form.Caption(), "C:\\p.png");
        EXPECT_FALSE(viewer->Image1.GetPicture().IsEmpty());
    }
    // The plain cases, at 15 twips a pixel.
    if (std::abs(TwipsPerPixel() - 15.0) < 1e-9) {
        MakePicture("icon.png", 16, 16);
        const auto viewer = Open();
        viewer->LoadPic("C:\\icon.png");
        test::FinishJobs(*viewer);
        EXPECT_EQ(viewer->Image1.GetBounds(), (Bounds{0, 0, 960, 960}));
        EXPECT_EQ(viewer->Percentlbl.Caption(), "400%");
        MakePicture("small.png", 100, 80);
        // The same viewer loads the second picture, which must replace the enlarged icon's bounds
        // and zoom.
        viewer->LoadPic("C:\\small.png");
        test::FinishJobs(*viewer);
        EXPECT_EQ(viewer->Image1.GetBounds(), (Bounds{0, 0, 1500, 1200}));
        EXPECT_EQ(viewer->Percentlbl.Caption(), "100%");
    }
}

TEST_F(PictureViewTest, ReadsEveryFormatThePluginsKnow)
{
    const auto known = QImageReader::supportedImageFormats();
    for (const char* format : {"PNG", "BMP", "JPEG", "GIF", "TIFF", "WEBP"}) {
        SCOPED_TRACE(format);
        // Qt lists its format names in lower case, so the name is lowered before the lookup.
        if (!known.contains(QByteArray(format).toLower()))
            continue;
        if (std::string(format) == "GIF")
            continue; // read only: Qt writes no GIF
        // The file has no extension, so only its bytes can tell the viewer its format.
        MakePicture("pic", 40, 30, format);
        const auto viewer = Open();
        viewer->LoadPic("C:\\pic");
        test::FinishJobs(*viewer);
        EXPECT_FALSE(viewer->Image1.GetPicture().IsEmpty());
        EXPECT_EQ(desktop.Beeps, 0);
    }
}

TEST_F(PictureViewTest, PngSvgWebpAndAFiftyMegapixelPhotoOpen)
{
    const auto known = QImageReader::supportedImageFormats();
    // Unlike the loop above, a missing SVG or WebP plugin fails the test rather than being
    // skipped.
    ASSERT_TRUE(known.contains("svg")) << "the SVG image plugin is installed by tools/setup";
    ASSERT_TRUE(known.contains("webp"));
    MakePicture("p.png", 300, 200, "PNG");
    MakePicture("p.webp", 300, 200, "WEBP");
    files.CreateFile("p.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                              "<rect width='120' height='80' fill='teal'/></svg>");
    // 8160 x 6120 is about fifty megapixels.
    MakePicture("photo.jpg", 8160, 6120, "JPEG");
    const struct {
        const char* path;
        int width, height; // natural size in pixels
    } cases[] = {
        {"C:\\p.png", 300, 200},
        {"C:\\p.webp", 300, 200},
        {"C:\\p.svg", 120, 80},
        {"C:\\photo.jpg", 8160, 6120},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        const auto viewer = Open();
        viewer->LoadPic(each.path);
        test::FinishJobs(*viewer);
        EXPECT_EQ(desktop.Beeps, 0);
        ASSERT_FALSE(viewer->Image1.GetPicture().IsEmpty());
        EXPECT_EQ(viewer->Image1.GetPicture().Width(), PixelsToTwips(each.width));
        EXPECT_EQ(viewer->Image1.GetPicture().Height(), PixelsToTwips(each.height));
        const PictureFit fit = FitPicture(PixelsToTwips(each.width), PixelsToTwips(each.height),
                                          viewer->Form.ScaleWidth(), viewer->Form.ScaleHeight());
        EXPECT_EQ(viewer->Image1.Width(), std::lround(fit.Width));
        EXPECT_EQ(viewer->Percentlbl.Caption(), fit.Percent);
        EXPECT_TRUE(viewer->Image1.Visible());
        EXPECT_EQ(viewer->Form.Caption(), each.path);
        // Decoded at about the size the window shows it (the client area is
        // known to a few pixels before the window first shows).
        EXPECT_LE(viewer->Image1.GetPicture().Pixmap().width(),
                  std::min(each.width, TwipsToPixels(viewer->Form.ScaleWidth()) * 11 / 10));
    }
}

TEST_F(PictureViewTest, AReaderHearsThePictureByItsFileNameAndSize)
{
    MakePicture("Holiday photo.png", 300, 200);
    MakePicture("pic.bmp", 40, 30, "BMP");
    files.CreateFile("fake.png", "not a picture at all");
    const auto viewer = Open();
    const struct {
        const char* path;
        const char* name;
        const char* description;
    } cases[] = {
        {"C:\\Holiday photo.png", "Holiday photo.png", "300 \u00d7 200 pixels"},
        {"C:\\pic.bmp", "pic.bmp", "40 \u00d7 30 pixels"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        viewer->LoadPic(each.path);
        test::FinishJobs(*viewer);
        ASSERT_TRUE(viewer->Image1.Visible());
        QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(viewer->Image1.Widget());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->role(), QAccessible::Graphic);
        EXPECT_EQ(picture->text(QAccessible::Name).toStdString(), each.name);
        // The description gives the natural size in pixels with a multiplication sign.
        EXPECT_EQ(picture->text(QAccessible::Description).toStdString(), each.description);
        // The window's own node holds the picture by that name.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(viewer->Form.Widget());
        ASSERT_NE(window, nullptr);
        bool found = false;
        // The picture must also be reachable as a Graphic child of the window's node, not only
        // through its own widget.
        for (int i = 0; i < window->childCount(); ++i)
            found = found || (window->child(i)->role() == QAccessible::Graphic
                              && window->child(i)->text(QAccessible::Name).toStdString() == each.name);
        EXPECT_TRUE(found);
    }
    // A file that is not a picture leaves no earlier name behind.
    viewer->LoadPic("C:\\fake.png");
    test::FinishJobs(*viewer);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(viewer->Image1.Widget());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->text(QAccessible::Name).toStdString(), "");
}

TEST_F(PictureViewTest, APictureThatCannotBeDecodedBeepsAndLeavesNoEarlierCaption)
{
    // A PNG whose header claims 30,000 x 30,000 pixels, then nothing.
    std::string huge("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0", 29);
    huge += std::string(4, '\0'); // the header's checksum, wrong
    files.CreateFile("huge.png", huge);
    files.CreateFile("corrupt.jpg", "\xFF\xD8\xFF\xE0 not really a JPEG");
    MakePicture("fine.png", 50, 40);
    const auto viewer = Open();
    int beeps = 0;
    for (const char* path : {"C:\\huge.png", "C:\\corrupt.jpg"}) {
        SCOPED_TRACE(path);
        // The good picture is loaded again before each bad one, so the caption checks show that a
        // failure replaces it.
        viewer->LoadPic("C:\\fine.png");
        test::FinishJobs(*viewer);
        ASSERT_EQ(viewer->Form.Caption(), "C:\\fine.png");
        viewer->LoadPic(path);
        test::FinishJobs(*viewer);
        // Each failed load beeps exactly once.
        EXPECT_EQ(desktop.Beeps, ++beeps);
        EXPECT_NE(viewer->Form.Caption(), "C:\\fine.png");
        EXPECT_FALSE(viewer->Image1.Visible());
        EXPECT_FALSE(viewer->Percentlbl.Visible());
        EXPECT_FALSE(viewer->Text.Visible());
    }
}

TEST_F(PictureViewTest, AFileThatIsNotAPictureBeepsAndShowsNothing)
{
    files.CreateFile("fake.png", "not a picture at all");
    files.CreateFile("empty.jpg", "");
    const auto viewer = Open();
    int beeps = 0;
    // Bad bytes, an empty file and a missing file each beep once and leave the form unshown, since
    // this viewer never loaded a picture.
    for (const char* path : {"C:\\fake.png", "C:\\empty.jpg", "C:\\missing.png"}) {
        SCOPED_TRACE(path);
        viewer->LoadPic(path);
        test::FinishJobs(*viewer);
        EXPECT_EQ(desktop.Beeps, ++beeps);
        EXPECT_FALSE(viewer->Image1.Visible());
        EXPECT_FALSE(viewer->Text.Visible());
        EXPECT_FALSE(viewer->Form.IsShown());
    }
}

} // namespace
} // namespace tarnwick
