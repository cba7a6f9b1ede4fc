#include "app/CommandLine.h"
#include "app/Main.h"
#include "fs/DriveBook.h"
#include "fs/LocalFileSystem.h"
#include "fs/StartPath.h"
#include "fs/StateFile.h"
#include "toolkit/FirstPaint.h"
#include "toolkit/ProgramIcon.h"
#include "toolkit/QtDesktop.h"

#include <QApplication>
#include <QIcon>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The current folder as the bytes it is made of.
std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version answer on standard output before anything needs a display.
    {
        const tarnwick::CommandLine early = tarnwick::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (early.Help || early.Version) {
            std::fputs((early.Help ? tarnwick::UsageText() : tarnwick::VersionText()).c_str(), stdout);
            return 0;
        }
    }

    // Without any display Qt would abort; say why and end instead.
    const bool platformGiven = std::getenv("QT_QPA_PLATFORM")
        || std::find_if(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "-platform"; }) != argv + argc;
    if (!platformGiven && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fputs("tarnwick: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)\n",
                   stderr);
        return 1;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setWindowIcon(QIcon(tarnwick::ProgramIcon().Pixmap()));

    tarnwick::QtDesktop desktop;
    // One drive table for the window, its workers and the command line.
    auto drives = std::make_shared<tarnwick::DriveBook>();
    // The copy queue is kept in the user's state folder, so that copies a
    // crash or a logout cut short come back on the next start.
    tarnwick::Main main(tarnwick::LocalFileSystem::Factory(drives), desktop, tarnwick::StateFolderPath());
    // Start-up benchmark only: leave as soon as the window has been drawn.
    if (std::getenv("TARNWICK_BENCH_QUIT_AFTER_SHOW"))
        tarnwick::QuitAfterFirstPaint(main.Form.Widget());
    main.Show();

    // `tarnwick FOLDER` starts on that folder, as the desktop does when it
    // offers Tarnwick to open one. The arguments are read as the bytes they
    // are, after Qt took its own options out of them.
    const tarnwick::CommandLine line =
        tarnwick::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.Folders.empty()) {
        const std::string& given = line.Folders.front();
        main.OpenAt(tarnwick::StartPathFor(given, *drives->Current(), CurrentFolder()), given);
        if (line.Folders.size() > 1)
            main.IgnoredAtStart(std::vector<std::string>(line.Folders.begin() + 1, line.Folders.end()));
    }

    return application.exec();
}
