#include "tests/properties/DialogRun.h"

#include "toolkit/EventLoop.h"

#include <QObject>
#include <QTimer>

namespace tarnwick::test {

bool DisplayAndClose(PropertiesF& dialog, std::shared_ptr<File> file, const std::function<void()>& whileShown)
{
    bool shown = false;
    // The first turn of the modal loop runs this; the guard cancels it when
    // the dialog never came up, so it cannot fire in a later test.
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        if (!dialog.Form.IsShown())
            return;
        shown = true;
        if (whileShown)
            whileShown();
        dialog.Form.Close();
    });
    dialog.Display(std::move(file));
    YieldNow();
    return shown;
}

} // namespace tarnwick::test
