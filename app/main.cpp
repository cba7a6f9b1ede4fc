#include "app/Main.h"
#include "fs/LocalFileSystem.h"
#include "toolkit/FirstPaint.h"
#include "toolkit/ProgramIcon.h"
#include "toolkit/QtDesktop.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setWindowIcon(QIcon(tarnwick::ProgramIcon().Pixmap()));

    tarnwick::QtDesktop desktop;
    tarnwick::Main main(tarnwick::LocalFileSystem::Factory(), desktop);
    // Start-up benchmark only: leave as soon as the window has been drawn.
    if (std::getenv("TARNWICK_BENCH_QUIT_AFTER_SHOW"))
        tarnwick::QuitAfterFirstPaint(main.Form.Widget());
    main.Show();

    return application.exec();
}
