#include "tests/copyqueue/QueueFixture.h"

#include "tests/copyqueue/SlowService.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;
using Clock = std::chrono::steady_clock;

// An event stamped with the moment it was posted.
class StampedEvent final : public QEvent {
public:
    static QEvent::Type Kind() { return static_cast<QEvent::Type>(QEvent::User + 21); }
    StampedEvent() : QEvent(Kind()), Posted(Clock::now()) {}
    Clock::time_point Posted;
};

// Serves stamped events on the window's thread: each records how long it
// waited, and asks the strip for its accessible name as a screen reader
// would (its reply is measured too).
class Receiver final : public QObject {
public:
    explicit Receiver(QWidget* strip) : m_strip(strip) {}
    std::vector<double> WaitsMs;
    std::vector<std::string> Names;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != StampedEvent::Kind())
            return QObject::event(event);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(m_strip);
        Names.push_back(face ? face->text(QAccessible::Name).toStdString() : std::string());
        const auto waited = Clock::now() - static_cast<StampedEvent*>(event)->Posted;
        WaitsMs.push_back(std::chrono::duration<double, std::milli>(waited).count());
        return true;
    }

private:
    QWidget* m_strip;
};

using ResponsiveCopyTest = QueueTest;

// The job's reads are held to 2 MiB/s, as on a USB 2 stick, an SD card or
// a network share. Another thread posts an event to the window's thread
// every 10 ms for as long as the copy runs: every one is served, the strip's
// accessible name read with it, within 100 ms. (With the copy on the
// window's thread, one run of 255 KiB alone kept the window away 124 ms.)
TEST_F(ResponsiveCopyTest, TheWindowServesEventsWithin100msWhileASlowCopyRuns)
{
    const std::string data = Pattern(200 * Block + 3, 4);
    m_tree.CreateFile("drive/src/slow.bin", data);
    const auto before = Snapshot();

    Copy job(SlowService::Factory(Factory(), 2.0 * 1024 * 1024), m_desktop);
    job.SourcePath("C:\\src\\slow.bin");
    job.DestPath("C:\\dst\\\\");
    job.Form.Show();
    Receiver receiver(job.Form.Widget());

    std::atomic<bool> copying{true};
    std::thread poster([&] {
        while (copying) {
            QCoreApplication::postEvent(&receiver, new StampedEvent);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = Clock::now();
    RunCopy(job);
    copying = false;
    poster.join();
    QCoreApplication::sendPostedEvents(&receiver);
    const double tookMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    EXPECT_GE(tookMs, 350.0) << "the copy was slowed";
    ASSERT_GE(receiver.WaitsMs.size(), 20u);
    const double worst = *std::max_element(receiver.WaitsMs.begin(), receiver.WaitsMs.end());
    std::printf("copy %.0f ms, %zu events, slowest served after %.1f ms\n", tookMs, receiver.WaitsMs.size(), worst);
    EXPECT_LT(worst, 100.0);
    EXPECT_EQ(receiver.Names.front(), "Copying slow.bin");
    EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/slow.bin", data}}));
    EXPECT_TRUE(m_desktop.Messages.empty());
}

} // namespace
} // namespace tarnwick::test

namespace tarnwick::test {
namespace {

// Held to 1 MiB/s, a 2 MiB copy's strip says, half way, how much is copied
// of how much, at about what speed and how long is left, in its tooltip and
// its accessible description alike.
TEST_F(ResponsiveCopyTest, TheStripGivesSpeedAndTimeLeftOfAThrottledCopy)
{
    const std::size_t size = 2 * 1024 * 1024;
    const std::string data = Pattern(size, 8);
    m_tree.CreateFile("drive/src/slow.bin", data);
    const auto before = Snapshot();
    Copy job(SlowService::Factory(Factory(), 1024.0 * 1024), m_desktop);
    job.SourcePath("C:\\src\\slow.bin");
    job.DestPath("C:\\dst\\\\");
    job.Form.Show();

    std::string tip;
    std::string description;
    std::uint64_t copiedThen = 0;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (job.Status() != 1 || job.CopyPos() - 1 < size / 2)
            return;
        tip = job.ProgressBar.Widget()->toolTip().toStdString();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(job.ProgressBar.Widget());
        description = face ? face->text(QAccessible::Description).toStdString() : "";
        copiedThen = job.CopyPos() - 1;
        look.stop();
    });
    look.start();
    RunCopy(job);

    ASSERT_FALSE(tip.empty()) << "never looked half way";
    EXPECT_EQ(description, tip);
    EXPECT_EQ(job.FileName.ToolTipText(), job.ProgressBar.ToolTipText());
    // The tooltip is at most a quarter of a second old: copied in KB or MB.
    double copiedMb = 0, totalMb = 0, speedMb = 0, left = 0;
    char copiedUnit[8] = {};
    char unit[8] = {};
    ASSERT_EQ(std::sscanf(tip.c_str(), "Copied %lf %2s of %lf MB at %lf %2s/s, %lf s left", &copiedMb, copiedUnit,
                          &totalMb, &speedMb, unit, &left),
              6)
        << tip;
    if (std::string(copiedUnit) == "KB")
        copiedMb /= 1024;
    if (std::string(unit) == "KB")
        speedMb /= 1024;
    EXPECT_EQ(totalMb, 2.0) << tip;
    EXPECT_GE(copiedMb, 0.6) << tip;
    EXPECT_LE(copiedMb * 1024 * 1024, static_cast<double>(copiedThen) + 0.01 * 1024 * 1024) << tip;
    EXPECT_GT(speedMb, 0.6) << tip;
    EXPECT_LT(speedMb, 1.4) << tip;
    // What is left at the speed shown.
    EXPECT_NEAR(left, (totalMb - copiedMb) / speedMb, 1.0) << tip;
    std::printf("half way: %s\n", tip.c_str());
    EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/slow.bin", data}}));
}

} // namespace
} // namespace tarnwick::test
