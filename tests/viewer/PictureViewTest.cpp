// Pictures in the viewer: natural size when they fit, shrunk to the window
// when larger, four times larger when tiny, with the zoom in the label.
#include "tests/viewer/ViewerFixture.h"

#include "toolkit/Twips.h"
#include "viewer/PictureFit.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace tarnwick {
namespace {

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
        ASSERT_TRUE(image.save(&buffer, format)) << format;
        files.CreateFile(relative, bytes.toStdString());
    }
};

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
        const PictureFit fit = FitPicture(PixelsToTwips(each.width), PixelsToTwips(each.height),
                                          viewer->Form.ScaleWidth(), viewer->Form.ScaleHeight());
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
        EXPECT_EQ(viewer->Image1.GetBounds(), (Bounds{0, 0, 960, 960}));
        EXPECT_EQ(viewer->Percentlbl.Caption(), "400%");
        MakePicture("small.png", 100, 80);
        viewer->LoadPic("C:\\small.png");
        EXPECT_EQ(viewer->Image1.GetBounds(), (Bounds{0, 0, 1500, 1200}));
        EXPECT_EQ(viewer->Percentlbl.Caption(), "100%");
    }
}

TEST_F(PictureViewTest, ReadsEveryFormatThePluginsKnow)
{
    const auto known = QImageReader::supportedImageFormats();
    for (const char* format : {"PNG", "BMP", "JPEG", "GIF", "TIFF", "WEBP"}) {
        SCOPED_TRACE(format);
        if (!known.contains(QByteArray(format).toLower()))
            continue;
        if (std::string(format) == "GIF")
            continue; // read only: Qt writes no GIF
        MakePicture("pic", 40, 30, format);
        const auto viewer = Open();
        viewer->LoadPic("C:\\pic");
        EXPECT_FALSE(viewer->Image1.GetPicture().IsEmpty());
        EXPECT_EQ(desktop.Beeps, 0);
    }
}

TEST_F(PictureViewTest, AFileThatIsNotAPictureBeepsAndShowsNothing)
{
    files.CreateFile("fake.png", "not a picture at all");
    files.CreateFile("empty.jpg", "");
    const auto viewer = Open();
    int beeps = 0;
    for (const char* path : {"C:\\fake.png", "C:\\empty.jpg", "C:\\missing.png"}) {
        SCOPED_TRACE(path);
        viewer->LoadPic(path);
        EXPECT_EQ(desktop.Beeps, ++beeps);
        EXPECT_FALSE(viewer->Image1.Visible());
        EXPECT_FALSE(viewer->Text.Visible());
        EXPECT_FALSE(viewer->Form.IsShown());
    }
}

} // namespace
} // namespace tarnwick
