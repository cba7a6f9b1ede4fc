/*
 * Filters events to set the referenced flag on a mouse press or double click and clear it on
 * release, passing every event on.
 */
#include "toolkit/MouseWatch.h"

#include <QEvent>

namespace tarnwick {

bool MouseWatch::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_down = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        m_down = false;
    return false;
}

} // namespace tarnwick
