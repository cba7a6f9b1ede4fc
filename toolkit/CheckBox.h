#pragma once

#include "toolkit/Control.h"

#include <functional>
#include <string>

namespace tarnwick {

// A check box whose Value is 0 (clear) or 1 (checked).
class CheckBox : public Control {
public:
    CheckBox(Container& parent, const std::string& caption);

    const std::string& Caption() const { return m_caption; }
    int Value() const { return m_value; }
    void SetValue(int value);

    std::function<void()> Click;

private:
    std::string m_caption;
    int m_value = 0;
};

} // namespace tarnwick
