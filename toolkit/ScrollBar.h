#pragma once

#include "toolkit/Control.h"

#include <cstdint>
#include <functional>

namespace tarnwick {

// A vertical scroll bar with 16-bit bounds; Change follows every change of
// Value, by the user or by the program.
class ScrollBar : public Control {
public:
    explicit ScrollBar(Container& parent);

    std::int16_t Min() const { return m_min; }
    std::int16_t Max() const { return m_max; }
    std::int16_t Value() const { return m_value; }
    void SetMin(std::int16_t value);
    void SetMax(std::int16_t value);
    void SetValue(std::int16_t value);

    std::function<void()> Change;

private:
    std::int16_t m_min = 0;
    std::int16_t m_max = 32767;
    std::int16_t m_value = 0;
};

} // namespace tarnwick
