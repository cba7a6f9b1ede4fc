// Pictures decoded beside the window: read as the format the file's name
// says (a TGA whose bytes pass for a cursor, a cursor, an MNG), and a
// picture of 400 megapixels decoded while the window goes on answering.
#include "tests/support/Jobs.h"
#include "tests/viewer/ViewerFixture.h"

#include "toolkit/Twips.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnwick {
namespace {

class PictureDecodeTest : public test::ViewerFixture {};

// An uncompressed true-colour TGA, its first bytes (0, 0, 2, 0) as a
// cursor file's begin.
std::string Tga(int width, int height)
{
    std::string bytes(18, '\0');
    bytes[2] = 2; // true colour, uncompressed
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = 24;   // bits per pixel
    bytes[17] = 0x20; // rows from the top
    for (int i = 0; i < width * height; ++i)
        bytes += std::string("\x20\x80\xC0", 3);
    // The footer of the format's second version.
    bytes += std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');
    return bytes;
}

std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string BigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data)
{
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// An MNG of one frame: the PNG's chunks inside the MNG's header and end.
std::string Mng(const std::string& png, int width, int height)
{
    std::string header = BigEndian(width) + BigEndian(height) + BigEndian(1) + BigEndian(1) + BigEndian(1)
                         + BigEndian(0) + BigEndian(1);
    return std::string("\x8AMNG\r\n\x1A\n", 8) + Chunk("MHDR", header) + png.substr(8) + Chunk("MEND", "");
}

// Bytes of a picture as Qt writes `format`, or "" when it cannot.
std::string Written(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes.toStdString() : std::string();
}

TEST_F(PictureDecodeTest, TgaCurAndMngOpenAsTheirNamesSay)
{
    const auto formats = QImageReader::supportedImageFormats();
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    // A cursor is an icon file of type 2.
    std::string cursor = Written(image, "ICO");
    ASSERT_FALSE(cursor.empty());
    cursor[2] = 2;
    const struct {
        const char* name;
        const char* format; // the plugin that must be installed
        std::string bytes;
        int width, height;
    } cases[] = {
        {"picture.tga", "tga", Tga(40, 30), 40, 30},
        {"pointer.cur", "cur", cursor, 32, 32},
        {"moving.mng", "mng", Mng(Written(image, "PNG"), 32, 32), 32, 32},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (!formats.contains(each.format) || each.bytes.empty()) {
            ADD_FAILURE() << "the image plugin for " << each.format << " is not installed (tools/setup installs it)";
            continue;
        }
        files.CreateFile(each.name, each.bytes);
        const auto viewer = Open();
        viewer->LoadPic(std::string("C:\\") + each.name);
        test::FinishJobs(*viewer);
        EXPECT_EQ(desktop.Beeps, 0);
        ASSERT_FALSE(viewer->Image1.GetPicture().IsEmpty());
        EXPECT_EQ(viewer->Image1.GetPicture().Width(), PixelsToTwips(each.width));
        EXPECT_EQ(viewer->Image1.GetPicture().Height(), PixelsToTwips(each.height));
        EXPECT_TRUE(viewer->Image1.Visible());
        EXPECT_TRUE(viewer->Form.IsShown());
        EXPECT_EQ(viewer->Form.Caption(), std::string("C:\\") + each.name);
    }
}

TEST_F(PictureDecodeTest, APictureOfFourHundredMegapixelsIsDecodedWhileTheWindowAnswers)
{
    // 20,000 x 20,000 pixels of one bit: quick to make, and its decoding
    // still takes a while.
    QImage huge(20000, 20000, QImage::Format_Mono);
    huge.fill(0);
    for (int y = 0; y < huge.height(); y += 97)
        std::fill_n(huge.scanLine(y), huge.bytesPerLine() / 2, 0xFF);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(huge.save(&buffer, "PNG"));
    }
    huge = QImage();
    files.CreateFile("huge.png", bytes.toStdString());
    bytes.clear();
    const auto viewer = Open();
    // An event posted as the load begins is handled while the picture is
    // being decoded, before it shows.
    bool answered = false, shownYet = true;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration answeredAfter{};
    QTimer::singleShot(0, [&] {
        answered = true;
        answeredAfter = std::chrono::steady_clock::now() - started;
        shownYet = viewer->Image1.Visible() || !viewer->Image1.GetPicture().IsEmpty();
    });
    viewer->LoadPic("C:\\huge.png");
    test::FinishJobs(*viewer);
    ASSERT_TRUE(answered) << "the window did not answer while the picture was decoded";
    EXPECT_FALSE(shownYet);
    // Loose: within the time an event takes to be handled on a loaded machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answeredAfter).count(), 1000);
    EXPECT_EQ(desktop.Beeps, 0);
    ASSERT_FALSE(viewer->Image1.GetPicture().IsEmpty());
    EXPECT_EQ(viewer->Image1.GetPicture().Width(), PixelsToTwips(20000));
    EXPECT_TRUE(viewer->Image1.Visible());
    // Decoded no larger than the window shows it.
    EXPECT_LE(viewer->Image1.GetPicture().Pixmap().width(), TwipsToPixels(viewer->Form.ScaleWidth()));
}

TEST_F(PictureDecodeTest, TheLoadReturnsAtOnceAndANewerLoadHasTheWindow)
{
    // The load starts the decode as a job and returns; a second load asked
    // for before the first has decoded is the one that shows.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    files.CreateFile("photo.png", Written(photo, "PNG"));
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::yellow);
    files.CreateFile("small.png", Written(small, "PNG"));
    const auto viewer = Open();
    viewer->LoadPic("C:\\photo.png");
    EXPECT_TRUE(viewer->Busy());
    EXPECT_TRUE(viewer->Image1.GetPicture().IsEmpty()) << "nothing shows before its decode ends";
    viewer->LoadPic("C:\\small.png");
    test::FinishJobs(*viewer);
    EXPECT_FALSE(viewer->Busy());
    ASSERT_FALSE(viewer->Image1.GetPicture().IsEmpty());
    EXPECT_EQ(viewer->Image1.GetPicture().Width(), PixelsToTwips(40));
    EXPECT_EQ(viewer->Form.Caption(), "C:\\small.png");
    EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(PictureDecodeTest, ClosingTheViewerWhileAPictureDecodesShowsNothing)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    files.CreateFile("photo.png", Written(image, "PNG"));
    const auto viewer = Open();
    QTimer::singleShot(0, [&] { viewer->Form.Close(); });
    viewer->LoadPic("C:\\photo.png");
    test::FinishJobs(*viewer);
    EXPECT_FALSE(viewer->Form.IsShown());
    EXPECT_TRUE(viewer->Image1.GetPicture().IsEmpty());
    EXPECT_EQ(desktop.Beeps, 0);
}

} // namespace
} // namespace tarnwick
