/*
 * Drives a Drawing widget set up as a bordered rectangle, passing fill and border settings to it
 * and repainting on each change. SetProgress stores a percentage as a dynamic property on the
 * widget. The factory it installs answers Qt's accessibility queries for marked widgets with a
 * progress-bar interface that reads that property.
 */
#include "toolkit/Shape.h"

#include "toolkit/Drawing.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace tarnwick {

namespace {

Drawing* AsDrawing(QWidget* widget) { return static_cast<Drawing*>(widget); }

const char* const ProgressProperty = "tarnwickProgress";

// A shape that stands for a progress bar, read as one: a progress bar whose
// value runs from 0 to 100.
class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // Reads the percentage SetProgress stored on the widget. The range is fixed at 0 to 100, and
    // setCurrentValue ignores requests, so the value can only be read.
    QVariant currentValue() const override { return widget()->property(ProgressProperty).toInt(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* ProgressFactory(const QString&, QObject* object)
{
    // Only a Drawing carrying the property gets the bar's interface; returning nullptr leaves
    // every other object to Qt's other factories.
    auto* drawing = dynamic_cast<Drawing*>(object);
    if (drawing && drawing->property(ProgressProperty).isValid())
        return new ProgressAccessible(drawing);
    return nullptr;
}

} // namespace

void Shape::SetProgress(int percent)
{
    // Installed on the first call from any shape, and only once, since a function-local static
    // runs its initialiser once.
    static const bool installed = [] {
        QAccessible::installFactory(ProgressFactory);
        return true;
    }();
    (void)installed;
    // Out-of-range values are held at the ends: 150 becomes 100 and -5 becomes 0. A repeated value
    // sends no event.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_progress)
        return;
    const bool first = m_progress < 0;
    m_progress = percent;
    QWidget* widget = Widget();
    if (!widget)
        return;
    widget->setProperty(ProgressProperty, percent);
    if (first) {
        // Qt may have made the shape's plain interface already; the next look gets the bar's.
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        // Deleting the cached plain interface makes Qt ask the factories again, now that the
        // property is set.
        if (made && made->role() != QAccessible::ProgressBar)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    QAccessibleValueChangeEvent changed(widget, percent);
    QAccessible::updateAccessibility(&changed);
}

Shape::Shape(Container& parent)
    : Control(new Drawing(parent.Widget(), Drawing::Kind::Rectangle))
{
    Widget()->setAccessibleName(QStringLiteral("Shape"));
    AsDrawing(Widget())->border = ToQColor(SystemColour::WindowText);
}

void Shape::SetFillColor(Colour colour)
{
    if (colour == m_fill)
        return;
    m_fill = colour;
    AsDrawing(Widget())->fill = ToQColor(colour);
    Widget()->update();
}

void Shape::SetFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    AsDrawing(Widget())->filled = filled;
    Widget()->update();
}

void Shape::SetBordered(bool bordered)
{
    if (bordered == m_bordered)
        return;
    m_bordered = bordered;
    AsDrawing(Widget())->bordered = bordered;
    Widget()->update();
}

} // namespace tarnwick
