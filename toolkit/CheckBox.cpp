/*
 * Wraps a QCheckBox whose Value follows it: a user's click stores the new state before Click runs,
 * while SetValue changes the box without running Click.
 */
#include "toolkit/CheckBox.h"

#include <QCheckBox>

namespace tarnwick {

CheckBox::CheckBox(Container& parent, const std::string& caption)
    : Control(new QCheckBox(parent.Widget()))
    , m_caption(caption)
{
    auto* box = static_cast<QCheckBox*>(Widget());
    box->setText(QString::fromStdString(caption));
    QObject::connect(box, &QCheckBox::clicked, [this](bool checked) {
        m_value = checked ? 1 : 0;
        if (Click)
            Click();
    });
}

void CheckBox::SetValue(int value)
{
    // Any nonzero value counts as checked, so SetValue(5) stores 1.
    value = value ? 1 : 0;
    if (value == m_value)
        return;
    m_value = value;
    if (auto* box = static_cast<QCheckBox*>(Widget()))
        box->setChecked(value == 1);
}

} // namespace tarnwick
