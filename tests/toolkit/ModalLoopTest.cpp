// A form destroyed by a handler that runs inside its own modal loop: the
// loop ends, and nothing of the form is touched after it returns.
#include "tests/support/QtTestApp.h"
#include "toolkit/WindowToolkit.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tarnwick {
namespace {

TEST(ModalLoopTest, AFormDestroyedInsideItsOwnModalLoopIsNotTouchedAfterTheLoop)
{
    test::EnsureQtApplication();
    // An earlier test may have asked the application to quit outside its
    // main loop, which makes every later loop return at once; one turn of
    // the main loop clears that.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto form = std::make_unique<Form>();
        form->Move(0, 0, 3000, 2000);
        std::vector<std::unique_ptr<char[]>> reused;
        bool destroyed = false;
        QTimer::singleShot(0, [&] {
            destroyed = true;
            form.reset();
            // Memory freed with the form is taken again and scribbled over,
            // so that a use after the loop reads garbage, not the old form.
            for (int i = 0; i < 64; ++i) {
                reused.push_back(std::make_unique<char[]>(sizeof(Form)));
                std::memset(reused.back().get(), 0xA5, sizeof(Form));
            }
        });
        Form* shown = form.get();
        shown->ShowModal();
        ASSERT_TRUE(destroyed) << "the modal loop did not run";
        EXPECT_EQ(form, nullptr);
    }
}

} // namespace
} // namespace tarnwick
