#include "toolkit/Picture.h"

#include "common/PlatformError.h"
#include "toolkit/Twips.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QMimeDatabase>
#include <QPixmap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tarnwick {

namespace {
const QPixmap& NoPixmap()
{
    static const QPixmap none;
    return none;
}
} // namespace

Picture::Picture() = default;
Picture::Picture(const QPixmap& pixmap)
    : m_pixmap(std::make_shared<const QPixmap>(pixmap)), m_naturalWidth(pixmap.width()), m_naturalHeight(pixmap.height())
{
}
Picture::Picture(const QPixmap& pixmap, int naturalWidthPixels, int naturalHeightPixels)
    : m_pixmap(std::make_shared<const QPixmap>(pixmap)), m_naturalWidth(naturalWidthPixels),
      m_naturalHeight(naturalHeightPixels)
{
}
Picture::~Picture() = default;
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;

bool Picture::IsEmpty() const { return !m_pixmap || m_pixmap->isNull(); }
int Picture::Width() const { return IsEmpty() ? 0 : PixelsToTwips(m_naturalWidth); }
int Picture::Height() const { return IsEmpty() ? 0 : PixelsToTwips(m_naturalHeight); }
const QPixmap& Picture::Pixmap() const { return m_pixmap ? *m_pixmap : NoPixmap(); }

Picture LoadPicture(const std::string& diskPath)
{
    QImageReader reader(QString::fromUtf8(diskPath.data(), static_cast<qsizetype>(diskPath.size())));
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw PlatformError(481, "Invalid picture");
    return Picture(QPixmap::fromImage(image));
}

namespace {

// Pictures that cannot be decoded smaller (PNG, BMP, ...) are decoded whole:
// allow what a photo of a hundred megapixels needs, not more.
constexpr int AllocationMegabytes = 1024;
// The reader's limit is one for the whole program: one picture is decoded at a time.
std::mutex g_decoding;

// The format a file's extension names, when an installed plugin reads it.
QByteArray FormatOfName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return {};
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    const QByteArray suffix = QByteArray::fromStdString(name.substr(dot + 1)).toLower();
    return formats.contains(suffix) ? suffix : QByteArray();
}

// Decodes the bytes as `format` (or as their content says when empty),
// fitted into a box of `boxWidth` x `boxHeight` pixels when given.
QImage Decode(const std::string& bytes, const QByteArray& format, int boxWidth, int boxHeight, QSize& natural)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    // The reader's limit counts every picture at 32 bits a pixel; a picture
    // of one bit or of a palette is let through when what it really takes
    // fits the limit.
    const QSize size = reader.size();
    const QImage::Format storedFormat = reader.imageFormat();
    const bool known = size.isValid() && storedFormat > QImage::Format_Invalid && storedFormat < QImage::NImageFormats;
    const int depth = known ? std::max<int>(1, QImage::toPixelFormat(storedFormat).bitsPerPixel()) : 32;
    const double megabytes = static_cast<double>(size.width()) * size.height() / (1 << 20);
    const bool fits = size.isValid() && megabytes * depth / 8 <= AllocationMegabytes;
    QImageReader::setAllocationLimit(fits ? std::max<int>(AllocationMegabytes, static_cast<int>(megabytes * 4) + 1)
                                          : AllocationMegabytes);
    // The natural size as shown, after any rotation the picture asks for.
    const QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    natural = turned ? stored.transposed() : stored;
    QSize shown;
    if (stored.isValid() && boxWidth > 0 && boxHeight > 0
        && (natural.width() > boxWidth || natural.height() > boxHeight)) {
        const double scale = std::min(static_cast<double>(boxWidth) / natural.width(),
                                      static_cast<double>(boxHeight) / natural.height());
        shown = QSize(std::max(1, static_cast<int>(std::lround(natural.width() * scale))),
                      std::max(1, static_cast<int>(std::lround(natural.height() * scale))));
        // A format that decodes smaller does (JPEG, SVG); the rest is decoded
        // whole and shrunk here (see below). PNG's own shrinking first
        // decodes the whole picture in 32 bits, where a picture of one bit or
        // of a palette takes far less as it stands.
        if (reader.supportsOption(QImageIOHandler::ScaledSize) && reader.format() != "png")
            reader.setScaledSize(turned ? shown.transposed() : shown);
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    if (!natural.isValid())
        natural = image.size();
    if (shown.isValid() && (image.width() > shown.width() || image.height() > shown.height())) {
        // Pixels dropped first down to twice the size shown, so a smooth
        // shrink never converts a picture of gigapixels whole.
        if (image.width() > 2 * shown.width() && image.height() > 2 * shown.height())
            image = image.scaled(shown * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

DecodedPicture DecodePicture(const std::string& bytes, int fitWidth, int fitHeight, const std::string& name)
{
    const std::lock_guard<std::mutex> one(g_decoding);
    const int boxWidth = fitWidth > 0 && fitHeight > 0 ? std::max(1, TwipsToPixels(fitWidth)) : 0;
    const int boxHeight = fitWidth > 0 && fitHeight > 0 ? std::max(1, TwipsToPixels(fitHeight)) : 0;
    QSize natural;
    QImage image;
    // As its name says first, then as its content says.
    const QByteArray format = FormatOfName(name);
    if (!format.isEmpty())
        image = Decode(bytes, format, boxWidth, boxHeight, natural);
    if (image.isNull())
        image = Decode(bytes, {}, boxWidth, boxHeight, natural);
    if (image.isNull())
        throw PlatformError(481, "Invalid picture");
    return {std::make_shared<const QImage>(std::move(image)), natural.width(), natural.height()};
}

Picture PictureFromDecoded(const DecodedPicture& decoded)
{
    if (!decoded.Image || decoded.Image->isNull())
        throw PlatformError(481, "Invalid picture");
    return Picture(QPixmap::fromImage(*decoded.Image), decoded.NaturalWidth, decoded.NaturalHeight);
}

Picture PictureFromBytes(const std::string& bytes, int fitWidth, int fitHeight)
{
    return PictureFromDecoded(DecodePicture(bytes, fitWidth, fitHeight, ""));
}

bool IsPictureName(const std::string& name)
{
    // The plugins present do not change while the program runs.
    static const QSet<QString> readable = [] {
        const QMimeDatabase types;
        QSet<QString> names;
        for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
            names.insert(QString::fromLatin1(type));
            const QMimeType known = types.mimeTypeForName(QString::fromLatin1(type));
            if (known.isValid())
                names.insert(known.name());
        }
        return names;
    }();
    if (!FormatOfName(name).isEmpty())
        return true;
    const QMimeDatabase types;
    for (const QMimeType& type :
         types.mimeTypesForFileName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))) {
        if (readable.contains(type.name()))
            return true;
        for (const QString& alias : type.aliases())
            if (readable.contains(alias))
                return true;
    }
    return false;
}

} // namespace tarnwick
