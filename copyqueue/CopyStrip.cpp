#include "copyqueue/Copy.h"

#include <chrono>

// The strip's look for each state of its copy, its menu and keys, and the figures of its
// tooltip and accessible description.

namespace tarnwick {

namespace {
// The strip of a paused job: a pale amber, told apart from the grey of a
// waiting job and the face colour of the one at work.
constexpr Colour PausedColour = Rgb(0xF0, 0xD0, 0x80);

} // namespace

void Copy::ShowState()
{
    const std::string name = QueuedCopy::NameOf(Source());
    const std::int16_t status = Status();
    if (Paused()) {
        Form.SetBackColor(PausedColour);
        Form.SetAccessibleName("Paused copying " + name);
    } else {
        Form.SetBackColor(status == 1 ? SystemColour::ButtonFace : SystemColour::ButtonShadow);
        // A screen reader tells the job at work from those that wait.
        Form.SetAccessibleName((status == 1 ? "Copying " : "Waiting to copy ") + name);
    }
    if (status == 1)
        ShowFigures(true);
}

void Copy::Form_KeyDown(int keyCode, int shift)
{
    if (shift != 0)
        return;
    if (keyCode == KeySpace)
        Pause(!Paused());
    else if (keyCode == KeyDelete)
        StopBut_Click();
}

std::vector<ContextMenu::Item> Copy::MenuItems()
{
    const bool open = Status() != 2 && StopFlag() != 1;
    const auto can = [this](Place place) { return CanMove && CanMove(place); };
    const auto move = [this](Place place) {
        return [this, place] {
            if (MoveInQueue)
                MoveInQueue(place);
        };
    };
    return {
        {Paused() ? "Resume" : "Pause", [this] { Pause(!Paused()); }, open},
        {"Move Up", move(Place::Up), can(Place::Up)},
        {"Move Down", move(Place::Down), can(Place::Down)},
        {"Move to Top", move(Place::Top), can(Place::Top)},
        {"Move to Bottom", move(Place::Bottom), can(Place::Bottom)},
        {"Stop", [this] { StopBut_Click(); }, open},
    };
}

void Copy::ShowFigures(bool now)
{
    const auto at = CopySpeed::Clock::now();
    if (Paused())
        m_speed.Reset();
    else
        m_speed.Sample(at, CopyPos() - 1);
    if (!now && at - m_figuresShownAt < std::chrono::milliseconds(250))
        return;
    m_figuresShownAt = at;
    const std::string figures = CopyFigures(CopyPos() - 1, m_copy.Size(), m_speed.BytesPerSecond(), Paused());
    for (Control* control : {static_cast<Control*>(&ProgressBar), static_cast<Control*>(&FileName)}) {
        control->SetToolTipText(figures);
        control->SetAccessibleDescription(figures);
    }
}

} // namespace tarnwick
