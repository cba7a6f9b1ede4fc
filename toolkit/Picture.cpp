#include "toolkit/Picture.h"

#include "common/PlatformError.h"
#include "toolkit/Twips.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>

namespace tarnwick {

namespace {
const QPixmap& NoPixmap()
{
    static const QPixmap none;
    return none;
}
} // namespace

Picture::Picture() = default;
Picture::Picture(const QPixmap& pixmap) : m_pixmap(std::make_shared<const QPixmap>(pixmap)) {}
Picture::~Picture() = default;
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;

bool Picture::IsEmpty() const { return !m_pixmap || m_pixmap->isNull(); }
int Picture::Width() const { return IsEmpty() ? 0 : PixelsToTwips(m_pixmap->width()); }
int Picture::Height() const { return IsEmpty() ? 0 : PixelsToTwips(m_pixmap->height()); }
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

Picture PictureFromBytes(const std::string& bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw PlatformError(481, "Invalid picture");
    return Picture(QPixmap::fromImage(image));
}

} // namespace tarnwick
