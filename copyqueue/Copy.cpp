#include "copyqueue/Copy.h"

#include "toolkit/WakeableWait.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <system_error>
#include <vector>

namespace tarnwick {

namespace {

// How often the window's side looks at the worker's progress while it
// copies; events are served as they come in between, and the worker wakes
// it at once when it ends or holds one block in.
constexpr int PollMs = 20;

// How long the wait for a drive lets events run between two looks (and beeps).
constexpr int DriveWaitMs = 250;


} // namespace

Copy::Copy(const FileSystemFactory& fileSystem, Desktop& desktop)
    : m_desktop(desktop)
{
    try {
        m_fileSystem = fileSystem();
    } catch (const PlatformError& error) {
        m_serviceFailure = FailureText(error);
    } catch (const std::exception& error) {
        m_serviceFailure = error.what();
    }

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
}

Copy::~Copy() = default;

std::string Copy::NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Copy::FailureText(const PlatformError& error)
{
    return error.Description() + " (" + std::to_string(error.Number()) + ")";
}

void Copy::SourcePath(const std::string& source)
{
    m_source = source;
    FileName.SetCaption(NameOf(source));
    Form.SetAccessibleName("Waiting to copy " + NameOf(source));
    if (source.empty()) {
        FileName.SetCaption("(No File)");
        return;
    }
    // A file that cannot be found now is looked for again when its turn comes.
    m_srcFile.reset();
    if (!m_fileSystem)
        return;
    try {
        m_srcFile = m_fileSystem->GetFile(source);
        m_queuedSize = m_srcFile->Size();
    } catch (const PlatformError&) {
    }
}

std::string Copy::Target(const std::string& name) const
{
    // The folder path comes with one or two closing separators; the file
    // name always follows exactly one, so it lands inside the folder.
    std::string folder = m_dest;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder + "\\" + name;
}

void Copy::CopyFile()
{
    if (m_source.empty())
        Remove();
    if (m_source.empty() || m_dest.empty())
        return;
    m_stepBack = false;
    // A job that stepped back goes on with the engine it had.
    if (m_engine) {
        m_status = 1;
        ShowState();
        m_engine->Pause(m_paused);
        RunEngine();
        return;
    }
    // A job stopped before its turn copies nothing; a partial copy a saved
    // queue kept for it is what it had copied, and is kept as a stop at
    // work keeps one (see KeepSavedPartial).
    if (m_stopFlag == 1 || m_abandoned) {
        EndSavedPartial();
        Finish();
        return;
    }
    m_status = 1;
    m_copyPos = 1;
    ShowState();
    YieldNow();
    if (m_stopFlag == 1 || m_abandoned) {
        EndSavedPartial();
        Finish();
        return;
    }
    if (StartEngine())
        RunEngine();
}

void Copy::RunEngine()
{
    // The engine copies on a thread of its own; this side serves the
    // window's events, hands the stop and pause on, shows the progress and
    // watches the destination drive. The engine holds after its first block
    // so that the drive is looked at (and a stop heard) exactly one block in.
    while (!m_engine->Ended()) {
        // Woken at once when the worker ends or holds one block in.
        YieldWaitFor(PollMs, [this] {
            return m_abandoned || m_stepBack || m_engine->Ended() || (!m_looked && m_engine->HeldAfterFirstBlock());
        });
        if (m_abandoned)
            return;
        if (m_stopFlag == 1)
            m_engine->Stop();
        m_copyPos = m_engine->Position();
        if (m_stepBack && !m_engine->Ended()) {
            // Back to waiting, paused, with the engine and its files kept.
            m_stepBack = false;
            m_status = 0;
            ShowState();
            Changed();
            return;
        }
        ShowProgress();
        ShowFigures(false);
        if (Progressed)
            Progressed();
        if (!m_looked) {
            if (!m_engine->HeldAfterFirstBlock())
                continue;
            WaitForDrive(true);
            if (m_abandoned)
                return;
            if (m_stopFlag == 1)
                m_engine->Stop();
            m_engine->Hold(false);
            m_looked = true;
        } else if (!m_paused) {
            WaitForDrive(false);
            if (m_abandoned)
                return;
        }
    }
    m_copyPos = m_engine->Position();
    ShowProgress();
    // The copy's last figures are told whether or not the loop above saw the
    // engine at work: a copy of one block may end before the first look.
    if (Progressed)
        Progressed();
    const bool failed = m_engine->Result() == CopyEngine::Outcome::Failed;
    const bool changed = failed && m_engine->SourceChanged();
    const std::string failure = failed ? m_engine->FailureText() : std::string();
    m_engine.reset();
    m_partialName.clear();
    if (changed) {
        Fail("Could not copy " + m_source + " to " + m_target + ": " + m_source
             + " changed while it was copied, so no copy was kept.");
        return;
    }
    if (failed) {
        Fail("Could not copy " + m_source + " to " + m_target + ": " + failure);
        return;
    }
    Finish();
}

void Copy::Fail(const std::string& text)
{
    // Status stays 1 until the user has read the message, so the manager's
    // ticks during the message leave the queue alone.
    m_desktop.MsgBox(text, MsgButtons::OkOnly);
    Finish();
}

void Copy::Finish()
{
    m_status = 2;
    Changed();
    m_slideLeft = -Form.Width();
    m_slideTop = Form.Top();
    SlideTimer.SetEnabled(true);
}

void Copy::ShowProgress()
{
    // Bytes copied against the file's size, so a finished copy fills the
    // bar exactly up to the line. The bar is moved only when its width
    // changes, and Qt repaints it only when that change shows in pixels.
    // An empty file has no block to show.
    if (m_size == 0)
        return;
    const int full = Line1.X1();
    const float done = m_size == 0 ? 1.0f : static_cast<float>(m_copyPos - 1) / static_cast<float>(m_size);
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

bool Copy::DestinationReady()
{
    try {
        return m_fileSystem->GetDrive(m_dest.substr(0, 1))->IsReady();
    } catch (const PlatformError&) {
        return false;
    }
}

void Copy::WaitForDrive(bool now)
{
    // Asking for the drive costs system calls; between two runs of the
    // event loop nothing can have been seen to change, so look once a run.
    if (!now && YieldRuns() == m_driveCheckedAt)
        return;
    // A stop also ends the wait: a job whose medium never comes back must
    // not hold the queue for good. The engine holds meanwhile.
    if (m_stopFlag != 1 && !DestinationReady()) {
        m_engine->Hold(true);
        while (m_stopFlag != 1 && !DestinationReady()) {
            YieldWait(DriveWaitMs);
            if (m_abandoned)
                return;
            m_desktop.Beep();
        }
        if (m_stopFlag == 1)
            m_engine->Stop();
        m_engine->Hold(false);
    }
    m_driveCheckedAt = YieldRuns();
}

void Copy::Remove()
{
    Form.Hide();
}

void Copy::Abandon()
{
    m_abandoned = true;
    // The worker ends at its next block and drops the files without
    // closing them: a file of the destination's name stays as it was, and
    // the partial copy beside it goes, unless a saved queue keeps it for
    // the next run (see Saved), which then knows where it stopped.
    if (m_engine) {
        m_engine->Abandon(m_resumable);
        m_copyPos = m_engine->Position();
    }
}

void Copy::StopBut_Click()
{
    m_stopFlag = 1;
    Changed();
}

void Copy::Changed()
{
    if (StateChanged)
        StateChanged();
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
