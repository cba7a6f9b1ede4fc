/*
 * Wraps a vertical QScrollBar whose bounds and value are mirrored in 16-bit fields. User moves
 * reach Change through the widget's valueChanged signal. SetValue blocks that signal and calls
 * Change itself, so each change reports once.
 */
#include "toolkit/ScrollBar.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace tarnwick {

ScrollBar::ScrollBar(Container& parent)
    : Control(new QScrollBar(Qt::Vertical, parent.Widget()))
{
    auto* bar = static_cast<QScrollBar*>(Widget());
    bar->setRange(m_min, m_max);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    QObject::connect(bar, &QScrollBar::valueChanged, [this](int value) {
        m_value = static_cast<std::int16_t>(value);
        if (Change)
            Change();
    });
}

void ScrollBar::SetMin(std::int16_t value)
{
    if (value == m_min)
        return;
    m_min = value;
    const QSignalBlocker blocker(Widget());
    // The bounds are sorted before Qt sees them, so Min 10 with Max 5 sets a range of 5 to 10.
    // Signals are blocked, so if the position is clamped to the new range, Change is not called.
    static_cast<QScrollBar*>(Widget())->setRange(std::min(m_min, m_max), std::max(m_min, m_max));
}

void ScrollBar::SetMax(std::int16_t value)
{
    if (value == m_max)
        return;
    m_max = value;
    const QSignalBlocker blocker(Widget());
    static_cast<QScrollBar*>(Widget())->setRange(std::min(m_min, m_max), std::max(m_min, m_max));
}

void ScrollBar::SetValue(std::int16_t value)
{
    if (value == m_value)
        return;
    m_value = value;
    auto* bar = static_cast<QScrollBar*>(Widget());
    {
        const QSignalBlocker blocker(bar);
        bar->setValue(value);
    }
    if (Change)
        Change();
}

} // namespace tarnwick
