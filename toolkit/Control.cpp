/*
 * Wraps one Qt widget as a control whose geometry is kept in twips exactly as set and turned into
 * pixels only when applied. Each setter stores its value and returns early when it is unchanged. A
 * watch object clears the widget pointer when the widget is destroyed, and the calls that check
 * that pointer then skip the widget.
 */
#include "toolkit/Control.h"

#include "toolkit/Twips.h"

#include <QWidget>

namespace tarnwick {

Control::Control(QWidget* widget)
    : m_widget(widget)
    , m_watch(new QObject)
{
    // The container may delete the widget first (a form closed for good);
    // forget it then rather than delete it twice.
    QObject::connect(widget, &QObject::destroyed, m_watch, [this] { m_widget = nullptr; });
    // A fresh control's bounds are all zero and its widget starts at a zero rect, so Move(0, 0, 0,
    // 0) finds nothing changed and the two still agree.
    m_widget->setGeometry(0, 0, 0, 0);
    m_widget->show();
}

Control::~Control()
{
    // Stop only our own watch: others (the accessibility cache) must still
    // hear of the widget's end.
    delete m_watch;
    // Null once the container has deleted the widget, and deleting null does nothing.
    delete m_widget;
}

// Each setter rebuilds the whole bounds from the three stored fields, so a single-field change
// goes through the same comparison.
void Control::SetLeft(int twips) { SetBounds({twips, m_bounds.Top, m_bounds.Width, m_bounds.Height}); }
void Control::SetTop(int twips) { SetBounds({m_bounds.Left, twips, m_bounds.Width, m_bounds.Height}); }
void Control::SetWidth(int twips) { SetBounds({m_bounds.Left, m_bounds.Top, twips, m_bounds.Height}); }
void Control::SetHeight(int twips) { SetBounds({m_bounds.Left, m_bounds.Top, m_bounds.Width, twips}); }

void Control::Move(int left, int top, int width, int height)
{
    SetBounds({left, top, width, height});
}

void Control::SetBounds(const Bounds& bounds)
{
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    ApplyBounds();
}

void Control::ApplyBounds()
{
    if (!m_widget)
        return;
    // A negative width or height becomes a zero-sized rect, while the bounds keep the negative
    // twips for reading back.
    const QRect rect(TwipsToPixels(m_bounds.Left), TwipsToPixels(m_bounds.Top),
                     std::max(0, TwipsToPixels(m_bounds.Width)), std::max(0, TwipsToPixels(m_bounds.Height)));
    // Bounds that convert to the widget's present rect neither touch the widget nor call
    // BoundsChanged.
    if (rect == m_widget->geometry())
        return;
    m_widget->setGeometry(rect);
    BoundsChanged();
}

void Control::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (m_widget)
        m_widget->setVisible(visible);
}

void Control::SetMousePointer(int pointer)
{
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    // The values of Form.h's MousePointer: 11 the hourglass, 13 the arrow with it.
    if (pointer == 11)
        Widget()->setCursor(Qt::WaitCursor);
    else if (pointer == 13)
        Widget()->setCursor(Qt::BusyCursor);
    else
        Widget()->unsetCursor();
}

void Control::SetToolTipText(const std::string& text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    if (m_widget)
        m_widget->setToolTip(QString::fromStdString(text));
}

bool Control::HasFocus() const
{
    return m_widget && m_widget->hasFocus();
}

void Control::SetFocus()
{
    if (!m_widget)
        return;
    // The window is raised and activated first, since Qt gives a widget in an inactive window the
    // keyboard focus only once that window becomes active.
    QWidget* window = m_widget->window();
    window->raise();
    window->activateWindow();
    m_widget->setFocus(Qt::OtherFocusReason);
}

void Control::SetAccessibleName(const std::string& name)
{
    if (name == m_accessibleName)
        return;
    m_accessibleName = name;
    if (m_widget)
        m_widget->setAccessibleName(QString::fromStdString(name));
}

void Control::SetAccessibleDescription(const std::string& description)
{
    if (description == m_accessibleDescription)
        return;
    m_accessibleDescription = description;
    if (m_widget)
        m_widget->setAccessibleDescription(QString::fromStdString(description));
}

} // namespace tarnwick
