#include "toolkit/Picture.h"

#include "common/PlatformError.h"
#include "toolkit/Twips.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>
#include <QSet>

#include <algorithm>
#include <cmath>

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

Picture PictureFromBytes(const std::string& bytes, int fitWidth, int fitHeight)
{
    // Pictures that cannot be decoded smaller (PNG, BMP, ...) are decoded
    // whole: allow what a photo of a hundred megapixels needs, not more.
    constexpr int AllocationMegabytes = 1024;
    if (QImageReader::allocationLimit() < AllocationMegabytes)
        QImageReader::setAllocationLimit(AllocationMegabytes);
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The natural size as shown, after any rotation the picture asks for.
    QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize natural = turned ? stored.transposed() : stored;
    if (stored.isValid() && fitWidth > 0 && fitHeight > 0) {
        const int boxWidth = std::max(1, TwipsToPixels(fitWidth));
        const int boxHeight = std::max(1, TwipsToPixels(fitHeight));
        if (natural.width() > boxWidth || natural.height() > boxHeight) {
            const double scale = std::min(static_cast<double>(boxWidth) / natural.width(),
                                          static_cast<double>(boxHeight) / natural.height());
            const QSize shown(std::max(1, static_cast<int>(std::lround(natural.width() * scale))),
                              std::max(1, static_cast<int>(std::lround(natural.height() * scale))));
            reader.setScaledSize(turned ? shown.transposed() : shown);
        }
    }
    const QImage image = reader.read();
    if (image.isNull())
        throw PlatformError(481, "Invalid picture");
    if (!natural.isValid())
        natural = image.size();
    return Picture(QPixmap::fromImage(image), natural.width(), natural.height());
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
