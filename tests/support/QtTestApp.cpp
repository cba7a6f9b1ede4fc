#include "tests/support/QtTestApp.h"

#include <QApplication>

namespace tarnwick::test {

void EnsureQtApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tarnwick-test";
    static char* argv[] = {name, nullptr};
    // Lives until the test program ends.
    new QApplication(argc, argv);
}

} // namespace tarnwick::test
