#pragma once

#include "toolkit/Control.h"

#include <QtGlobal>

#include <functional>
#include <string>

class QFontMetricsF;
class QString;

namespace tarnwick {

// A caption broken into rows at its blanks so that each row fits `room`
// pixels, when it has blanks and does not fit on one row.
QString WrapCaptionAtBlanks(const QString& caption, const QFontMetricsF& metrics, qreal room);
// How a caption reads aloud: blank runs as one blank, and letters spaced
// apart (" T   E   X  T ") as the word they spell ("Text").
std::string SpokenCaption(const std::string& caption);

enum MouseButton : int { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

// A push button; a graphical one also takes a back colour.
class Button : public Control {
public:
    Button(Container& parent, const std::string& caption, bool graphical = false);

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    // Whether the button takes clicks: as SetEnabled last said, unless held.
    bool Enabled() const { return m_enabled && !m_held; }
    void SetEnabled(bool enabled);
    // While held, the button is disabled whatever SetEnabled says meanwhile;
    // let go, it is as SetEnabled last said. For a command that must wait
    // until a running operation has ended.
    bool Held() const { return m_held; }
    void SetHeld(bool held);
    const std::string& Tag() const { return m_tag; }
    void SetTag(const std::string& tag) { m_tag = tag; }
    bool Graphical() const { return m_graphical; }
    Colour BackColor() const { return m_backColor; }
    // Painted only on a graphical button; kept on either.
    void SetBackColor(Colour colour);

    // A click by mouse or keyboard.
    std::function<void()> Click;
    // A mouse button released over the button (1 left, 2 right, 4 middle), with the shift state.
    std::function<void(int button, int shift)> MouseUp;

    // The caption as drawn: a caption with blanks that does not fit the
    // button's width on one line wraps at its blanks, each row centred.
    std::string ShownCaption() const;

protected:
    void BoundsChanged() override;

private:
    void ShowCaption();

    std::string m_caption;
    bool m_enabled = true;
    bool m_held = false;
    bool m_graphical;
    std::string m_tag;
    Colour m_backColor = SystemColour::ButtonFace;
};

} // namespace tarnwick
