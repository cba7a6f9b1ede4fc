#pragma once

#include <memory>
#include <string>

class QImage;
class QPixmap;

namespace tarnwick {

// A loaded picture; empty until something is loaded into it. Copies share the image.
class Picture {
public:
    Picture();
    explicit Picture(const QPixmap& pixmap);
    // A picture decoded smaller than it is: Width and Height give its natural size.
    Picture(const QPixmap& pixmap, int naturalWidthPixels, int naturalHeightPixels);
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
    int m_naturalWidth = 0; // pixels
    int m_naturalHeight = 0;
};

// Loads a picture from a file on disk; a file that is not a picture (or is
// missing) fails with PlatformError 481 "Invalid picture".
Picture LoadPicture(const std::string& diskPath);
// Reads a picture from a file's bytes, in any format the image plugins know;
// fails as LoadPicture does when they are not a picture. A picture larger
// than `fitWidth` x `fitHeight` twips (when given) is decoded at the size
// that fits them, keeping its natural size as Width and Height, so that a
// large photo costs what it shows.
Picture PictureFromBytes(const std::string& bytes, int fitWidth = 0, int fitHeight = 0);
// A picture decoded on a thread of its own, to be made a Picture on the
// window's thread (a Picture's pixels live where the window draws).
struct DecodedPicture {
    std::shared_ptr<const QImage> Image;
    int NaturalWidth = 0; // pixels, after any rotation the picture asks for
    int NaturalHeight = 0;
};
// As PictureFromBytes, on any thread. `name`, the file's name, says the
// format the bytes are read as first (a TGA, whose bytes alone may pass for
// another format); when they do not read as that, their content decides.
DecodedPicture DecodePicture(const std::string& bytes, int fitWidth, int fitHeight, const std::string& name);
// The decoded picture, on the window's thread.
Picture PictureFromDecoded(const DecodedPicture& decoded);
// True when a file of this name is, by its name, of a picture type that the
// installed image plugins read (PNG, SVG, WebP, TIFF, XPM, TGA, CUR, MNG, ...):
// by its type or by the format its extension names.
bool IsPictureName(const std::string& name);

} // namespace tarnwick
