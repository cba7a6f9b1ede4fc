#pragma once

#include <memory>
#include <string>

class QPixmap;

namespace tarnwick {

// A loaded picture; empty until something is loaded into it. Copies share the image.
class Picture {
public:
    Picture();
    explicit Picture(const QPixmap& pixmap);
    ~Picture();
    Picture(const Picture&);
    Picture& operator=(const Picture&);

    bool IsEmpty() const;
    // The natural size in twips.
    int Width() const;
    int Height() const;
    const QPixmap& Pixmap() const;

private:
    std::shared_ptr<const QPixmap> m_pixmap;
};

// Loads a picture from a file on disk; a file that is not a picture (or is
// missing) fails with PlatformError 481 "Invalid picture".
Picture LoadPicture(const std::string& diskPath);
// Reads a picture from a file's bytes, in any format the image plugins know;
// fails as LoadPicture does when they are not a picture.
Picture PictureFromBytes(const std::string& bytes);

} // namespace tarnwick
