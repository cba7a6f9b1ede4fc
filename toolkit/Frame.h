#pragma once

#include "toolkit/Control.h"

#include <string>

namespace tarnwick {

// A captioned frame that holds controls of its own; their places are
// measured from the frame's top left corner.
class Frame : public Control, public Container {
public:
    Frame(Container& parent, const std::string& caption);

    QWidget* Widget() const override { return Control::Widget(); }
    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);

private:
    std::string m_caption;
};

} // namespace tarnwick
