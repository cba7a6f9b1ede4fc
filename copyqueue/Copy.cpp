#include "copyqueue/Copy.h"

#include <cmath>

namespace tarnwick {

Copy::Copy(const FileSystemFactory& fileSystem, Desktop& desktop)
    : m_copy(fileSystem, desktop)
{
    Form.SetBorder(BorderStyle::None);
    Form.SetShowInTaskbar(false);
    // Strips stay in sight above the main window, so a click meant for one
    // never reaches the window beneath.
    Form.SetKeptOnTop(true);
    Form.SetBackColor(SystemColour::ButtonShadow);
    // Made off the screen, so that the manager's move into a slot (the top
    // left one too) is a move the desktop hears of: a window never moved is
    // put wherever the window manager likes when it is first shown.
    Form.Move(-2370, 0, 2370, 300);

    FileName.Move(60, 30, 1800, 195);
    FileName.SetTransparent(true);
    ProgressBar.Move(0, 0, 15, 315);
    ProgressBar.SetFilled(true);
    ProgressBar.SetFillColor(SystemColour::Highlight3D);
    ProgressBar.SetBordered(false);
    ProgressBar.SetAccessibleName("Copied 0%");
    ProgressBar.SetProgress(0);
    Line1.SetEnds(2000, 0, 2000, 300);
    Line1.SetBorderColor(SystemColour::WindowText);
    StopBut.Move(2100, 60, 195, 255);
    StopBut.SetTransparent(true);
    StopBut.SetFont({"Marlett", 9.75, false});
    // The glyph never takes the focus: the strip's keys (Space pauses,
    // Delete stops) act on the strip wherever the focus lands in it, and
    // the glyph is pressed by a click or by its own accessible action.
    StopBut.SetActsAsButton("Stop copying", false);
    StopBut.SetToolTipText("Stop copying");

    StopBut.Click = [this] { StopBut_Click(); };
    Form.KeyDown = [this](int keyCode, int shift) { Form_KeyDown(keyCode, shift); };
    SlideTimer.Tick = [this] { SlideTimer_Timer(); };
    WatchTimer.Tick = [this] { WatchTimer_Timer(); };
    m_copy.Changed = [this] { CopyChanged(); };
    m_copy.Progressed = [this] { CopyProgressed(); };
    m_copy.Ended = [this] { CopyEnded(); };
}

Copy::~Copy() = default;

void Copy::SourcePath(const std::string& source)
{
    const std::string name = QueuedCopy::NameOf(source);
    FileName.SetCaption(source.empty() ? "(No File)" : name);
    Form.SetAccessibleName("Waiting to copy " + name);
    m_copy.SetSource(source);
}

void Copy::CopyFile()
{
    if (Source().empty())
        Remove();
    if (Source().empty() || Dest().empty())
        return;
    // The copy may end before Begin returns (stopped before its turn, or a
    // source that cannot be opened): the strip is then not watched.
    m_copy.Begin();
}

void Copy::CopyChanged()
{
    // Watched while the copy works; a finished strip keeps its last look.
    WatchTimer.SetEnabled(m_copy.Working());
    if (m_copy.Status() != 2)
        ShowState();
    if (StateChanged)
        StateChanged();
}

void Copy::CopyProgressed()
{
    ShowProgress();
    ShowFigures(false);
    if (Progressed)
        Progressed();
}

void Copy::WatchTimer_Timer()
{
    if (!m_copy.Working()) {
        WatchTimer.SetEnabled(false);
        return;
    }
    m_copy.Watch();
}

void Copy::CopyEnded()
{
    WatchTimer.SetEnabled(false);
    m_slideLeft = -Form.Width();
    m_slideTop = Form.Top();
    SlideTimer.SetEnabled(true);
    // Last: the manager may give the strip back.
    const std::function<void()> finished = Finished;
    if (finished)
        finished();
}

void Copy::ShowProgress()
{
    // Bytes copied against the file's size, so a finished copy fills the
    // bar exactly up to the line. The bar is moved only when its width
    // changes, and Qt repaints it only when that change shows in pixels.
    // An empty file has no block to show.
    const std::uint64_t size = m_copy.Size();
    if (size == 0)
        return;
    const int full = Line1.X1();
    const float done = static_cast<float>(m_copy.CopyPos() - 1) / static_cast<float>(size);
    const int width = static_cast<int>(done * static_cast<float>(full));
    if (width == m_shownWidth)
        return;
    m_shownWidth = width;
    ProgressBar.SetWidth(width);
    const int percent = static_cast<int>(done * 100.0f);
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        ProgressBar.SetAccessibleName("Copied " + std::to_string(percent) + "%");
        ProgressBar.SetProgress(percent);
    }
}

void Copy::Remove()
{
    Form.Hide();
}

void Copy::StopBut_Click()
{
    m_copy.Stop();
}

void Copy::SlideTimer_Timer()
{
    // Eases toward the slide-out target, a little of the remaining distance
    // each tick, and stops once within a pixel's breadth.
    const int left = Form.Left();
    const int top = Form.Top();
    // A strip the manager has hidden goes straight to its place: there is
    // nothing to see, and no reason to keep ticking.
    if (!Form.IsShown())
        Form.Move(m_slideLeft, m_slideTop, Form.Width(), Form.Height());
    if (!Form.IsShown() || (std::abs(m_slideLeft - left) <= 15 && std::abs(m_slideTop - top) <= 15)) {
        SlideTimer.SetEnabled(false);
        return;
    }
    // Rounded down, a step toward a target above or to the right would
    // come to nothing short of it; it moves one twip at least.
    const auto step = [](int from, int to) {
        if (from == to)
            return from;
        const int delta = static_cast<int>(std::floor((to - from) * 0.015));
        return from + (delta == 0 ? 1 : delta);
    };
    Form.Move(step(left, m_slideLeft), step(top, m_slideTop), Form.Width(), Form.Height());
}

} // namespace tarnwick
