#pragma once

#include "toolkit/Control.h"
#include "toolkit/Picture.h"

#include <functional>

namespace tarnwick {

// Shows a picture. With Stretch off the control takes the picture's natural
// size when the picture is set; with it on the picture fills the control.
class Image : public Control {
public:
    explicit Image(Container& parent);

    const tarnwick::Picture& GetPicture() const { return m_picture; }
    void SetPicture(const tarnwick::Picture& picture);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool stretch);

    std::function<void()> Click;

private:
    void BoundsChanged() override;
    void Redraw();

    tarnwick::Picture m_picture;
    bool m_stretch = false;
};

} // namespace tarnwick
