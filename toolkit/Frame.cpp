/*
 * Wraps a QGroupBox whose title follows the caption; as a Container it is the parent widget of the
 * controls made inside it.
 */
#include "toolkit/Frame.h"

#include <QGroupBox>

namespace tarnwick {

Frame::Frame(Container& parent, const std::string& caption)
    : Control(new QGroupBox(parent.Widget()))
    , m_caption(caption)
{
    static_cast<QGroupBox*>(Control::Widget())->setTitle(QString::fromStdString(caption));
}

void Frame::SetCaption(const std::string& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    static_cast<QGroupBox*>(Control::Widget())->setTitle(QString::fromStdString(caption));
}

} // namespace tarnwick
