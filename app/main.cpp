#include "app/Main.h"
#include "fs/LocalFileSystem.h"
#include "fs/StartPath.h"
#include "fs/StateFile.h"
#include "toolkit/FirstPaint.h"
#include "toolkit/ProgramIcon.h"
#include "toolkit/QtDesktop.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setWindowIcon(QIcon(tarnwick::ProgramIcon().Pixmap()));

    tarnwick::QtDesktop desktop;
    // The copy queue is kept in the user's state folder, so that copies a
    // crash or a logout cut short come back on the next start.
    tarnwick::Main main(tarnwick::LocalFileSystem::Factory(), desktop, tarnwick::StateFolderPath());
    // Start-up benchmark only: leave as soon as the window has been drawn.
    if (std::getenv("TARNWICK_BENCH_QUIT_AFTER_SHOW"))
        tarnwick::QuitAfterFirstPaint(main.Form.Widget());
    main.Show();

    // `tarnwick FOLDER` starts on that folder, as the desktop does when it
    // offers Tarnwick to open one; further arguments are not ours to open.
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--"))
            continue;
        const std::string given = arguments[i].toStdString();
        main.OpenAt(tarnwick::StartPathFor(given, tarnwick::MachineDrives(), QDir::currentPath().toStdString()), given);
        break;
    }

    return application.exec();
}
