// The real desktop starts programs directly: arguments are never read by a shell.
#include "common/PlatformError.h"
#include "tests/support/QtTestApp.h"
#include "toolkit/QtDesktop.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(DesktopTest, LaunchPassesArgumentsVerbatimAndFailsForAMissingProgram)
{
    test::EnsureQtApplication();
    QTemporaryDir dir;
    // A shell would split this at the blank and the semicolon and expand $(id);
    // started directly, touch gets it whole and makes a file of exactly this name.
    const QString name = dir.path() + "/a b; touch pwned $(id) 'q' \\";
    QtDesktop desktop;
    desktop.Launch("/usr/bin/touch", {name.toStdString()}, WindowStyle::Minimized);
    ASSERT_TRUE(test::YieldUntil([&] { return QFile::exists(name); }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    for (const std::string& missing : {std::string("/no/such/program"), std::string()}) {
        SCOPED_TRACE(missing);
        try {
            desktop.Launch(missing, {}, WindowStyle::Normal);
            ADD_FAILURE() << "launched";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), 53);
        }
    }
}

TEST(DesktopTest, EndingFromTheEventLoopEndsTheLoopInOrder)
{
    test::EnsureQtApplication();
    QtDesktop desktop;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { desktop.EndProgram(); });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0) << "the loop returned because the program asked to end";
}

} // namespace
} // namespace tarnwick
