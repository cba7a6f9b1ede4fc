#include "copyqueue/Copy.h"

#include <chrono>

// The strip's side of pausing, its menu and keys, and the figures of its
// tooltip and accessible description.

namespace tarnwick {

namespace {
// The strip of a paused job: a pale amber, told apart from the grey of a
// waiting job and the face colour of the one at work.
constexpr Colour PausedColour = Rgb(0xF0, 0xD0, 0x80);

} // namespace

void Copy::Pause(bool paused)
{
    if (m_status == 2)
        return;
    m_paused = paused;
    // A job that stepped back keeps its engine paused until its turn.
    if (m_engine && m_status == 1)
        m_engine->Pause(paused);
    ShowState();
    Changed();
}

void Copy::ShowState()
{
    const std::string name = NameOf(m_source);
    if (m_paused) {
        Form.SetBackColor(PausedColour);
        Form.SetAccessibleName("Paused copying " + name);
    } else {
        Form.SetBackColor(m_status == 1 ? SystemColour::ButtonFace : SystemColour::ButtonShadow);
        // A screen reader tells the job at work from those that wait.
        Form.SetAccessibleName((m_status == 1 ? "Copying " : "Waiting to copy ") + name);
    }
    if (m_status == 1)
        ShowFigures(true);
}

void Copy::Form_KeyDown(int keyCode, int shift)
{
    if (shift != 0)
        return;
    if (keyCode == KeySpace)
        Pause(!m_paused);
    else if (keyCode == KeyDelete)
        StopBut_Click();
}

std::vector<ContextMenu::Item> Copy::MenuItems()
{
    const bool open = m_status != 2 && m_stopFlag != 1;
    const auto can = [this](Place place) { return CanMove && CanMove(place); };
    const auto move = [this](Place place) {
        return [this, place] {
            if (MoveInQueue)
                MoveInQueue(place);
        };
    };
    return {
        {m_paused ? "Resume" : "Pause", [this] { Pause(!m_paused); }, open},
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
    if (m_paused)
        m_speed.Reset();
    else
        m_speed.Sample(at, m_copyPos - 1);
    if (!now && at - m_figuresShownAt < std::chrono::milliseconds(250))
        return;
    m_figuresShownAt = at;
    const std::string figures = CopyFigures(m_copyPos - 1, m_size, m_speed.BytesPerSecond(), m_paused);
    for (Control* control : {static_cast<Control*>(&ProgressBar), static_cast<Control*>(&FileName)}) {
        control->SetToolTipText(figures);
        control->SetAccessibleDescription(figures);
    }
}

} // namespace tarnwick
