/*
 * Shows a Picture in a clickable QLabel. SetPicture, SetStretch and bound changes all lead to
 * Redraw, which gives the label the stored pixmap and the stretch flag.
 */
#include "toolkit/Image.h"

#include "toolkit/ClickLabel.h"

#include <QPixmap>

namespace tarnwick {

Image::Image(Container& parent)
    : Control(new ClickLabel<Image>(parent.Widget(), *this))
{
    static_cast<QLabel*>(Widget())->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Image::SetPicture(const tarnwick::Picture& picture)
{
    m_picture = picture;
    // An empty picture leaves the control's size as it was.
    if (!m_stretch && !picture.IsEmpty()) {
        SetWidth(picture.Width());
        SetHeight(picture.Height());
    }
    Redraw();
}

void Image::SetStretch(bool stretch)
{
    if (stretch == m_stretch)
        return;
    m_stretch = stretch;
    Redraw();
}

void Image::BoundsChanged()
{
    // Only a stretched picture depends on the control's size.
    if (m_stretch)
        Redraw();
}

void Image::Redraw()
{
    auto* label = static_cast<QLabel*>(Widget());
    if (!label)
        return;
    label->setScaledContents(m_stretch);
    label->setPixmap(m_picture.Pixmap());
}

} // namespace tarnwick
