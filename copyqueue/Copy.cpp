#include "copyqueue/Copy.h"

#include "toolkit/WakeableWait.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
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


std::string ErrorText(const PlatformError& error)
{
    return error.Description() + " (" + std::to_string(error.Number()) + ")";
}

// The name after the last "\" of a path.
std::string NameOf(const std::string& path)
{
    std::string name = path;
    for (std::size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\'))
        name.erase(0, slash + 1);
    return name;
}

} // namespace

Copy::Copy(const FileSystemFactory& fileSystem, Desktop& desktop)
    : m_desktop(desktop)
{
    try {
        m_fileSystem = fileSystem();
    } catch (const PlatformError& error) {
        m_serviceFailure = ErrorText(error);
    } catch (const std::exception& error) {
        m_serviceFailure = error.what();
    }

    Form.SetBorder(BorderStyle::None);
    Form.SetShowInTaskbar(false);
    Form.SetBackColor(SystemColour::ButtonShadow);
    Form.Move(0, 0, 2370, 300);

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
    StopBut.SetActsAsButton("Stop copying");
    StopBut.SetToolTipText("Stop copying");

    StopBut.Click = [this] { StopBut_Click(); };
    Form.KeyDown = [this](int keyCode, int shift) { Form_KeyDown(keyCode, shift); };
    SlideTimer.Tick = [this] { SlideTimer_Timer(); };
}

Copy::~Copy() = default;

void Copy::SourcePath(const std::string& source)
{
    m_source = source;
    FileName.SetCaption(NameOf(source));
    Form.SetAccessibleName("Copying " + NameOf(source));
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
    // A job stopped before its turn copies nothing and creates nothing.
    if (m_stopFlag == 1 || m_abandoned) {
        Finish();
        return;
    }
    m_status = 1;
    m_copyPos = 1;
    ShowState();
    YieldNow();
    if (m_stopFlag == 1 || m_abandoned) {
        Finish();
        return;
    }

    if (!m_fileSystem) {
        Fail("Could not copy " + m_source + ": " + m_serviceFailure);
        return;
    }

    std::string target;
    // Whether a file of the destination's name was there when the copy
    // began: a stopped copy never replaces it with the part copied so far.
    bool replacing = false;
    std::unique_ptr<BinaryFile> input;
    std::unique_ptr<BinaryFile> output;
    try {
        // The size is taken now, not when the job was queued: the file may
        // have changed while it waited.
        m_srcFile = m_fileSystem->GetFile(m_source);
        m_size = m_srcFile->Size();
        input = m_fileSystem->OpenBinary(m_source, BinaryAccess::Read);
        target = Target(m_srcFile->Name());
        // Writing the file onto itself would empty it before reading it;
        // however the two names reach it (letter case, links), leave it be.
        std::error_code ignored;
        if (std::filesystem::equivalent(m_fileSystem->LocalPath(m_source), m_fileSystem->LocalPath(target),
                                        ignored)) {
            input.reset();
            Fail("Could not copy " + m_source + " onto itself");
            return;
        }
        // The copy is written beside the destination and put in its place
        // when it ends (or is stopped), so a copy that fails leaves a file
        // it would have replaced as it was, and leaves no partial copy.
        replacing = m_fileSystem->FileExists(target);
        output = m_fileSystem->OpenBinary(target, BinaryAccess::Replace);
    } catch (const PlatformError& error) {
        input.reset();
        Fail("Could not copy " + m_source + (target.empty() ? "" : " to " + target) + ": " + ErrorText(error));
        return;
    } catch (const std::exception& error) {
        input.reset();
        Fail("Could not copy " + m_source + ": " + error.what());
        return;
    }

    YieldNow();
    if (m_abandoned)
        return;

    // The engine copies on a thread of its own; this side serves the
    // window's events, hands the stop and pause on, shows the progress and
    // watches the destination drive. The engine holds after its first block
    // so that the drive is looked at (and a stop heard) exactly one block in.
    m_engine = std::make_unique<CopyEngine>(std::move(input), std::move(output), m_size, !replacing,
                                            [] { WakeWaits(); });
    m_engine->Pause(m_paused);
    m_engine->Start(true);
    bool looked = false;
    while (!m_engine->Ended()) {
        // Woken at once when the worker ends or holds one block in.
        YieldWaitFor(PollMs, [this, looked] {
            return m_abandoned || m_engine->Ended() || (!looked && m_engine->HeldAfterFirstBlock());
        });
        if (m_abandoned)
            return;
        if (m_stopFlag == 1)
            m_engine->Stop();
        m_copyPos = m_engine->Position();
        ShowProgress();
        ShowFigures(false);
        if (!looked) {
            if (!m_engine->HeldAfterFirstBlock())
                continue;
            WaitForDrive(true);
            if (m_abandoned)
                return;
            if (m_stopFlag == 1)
                m_engine->Stop();
            m_engine->Hold(false);
            looked = true;
        } else if (!m_paused) {
            WaitForDrive(false);
            if (m_abandoned)
                return;
        }
    }
    m_copyPos = m_engine->Position();
    ShowProgress();
    if (m_engine->Result() == CopyEngine::Outcome::Failed) {
        Fail("Could not copy " + m_source + " to " + target + ": " + m_engine->FailureText());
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
    m_stopFlag = 1;
    if (m_status == 1)
        m_status = 2;
    // The worker ends at its next block and drops the files without
    // closing them: the partial copy beside the destination goes, and a
    // file of the destination's name stays as it was.
    if (m_engine)
        m_engine->Abandon();
}

void Copy::StopBut_Click()
{
    m_stopFlag = 1;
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
