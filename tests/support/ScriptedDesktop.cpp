/*
 * Stands in for the desktop in tests: each dialog call is recorded first and then takes the next
 * queued answer, a question with nothing queued fails the test, and launches are recorded and can
 * be made to throw.
 */
#include "tests/support/ScriptedDesktop.h"

#include <utility>

#include "common/PlatformError.h"

#include <gtest/gtest.h>

namespace tarnwick::test {

MsgResult ScriptedDesktop::MsgBox(const std::string& prompt, MsgButtons buttons, const std::string& title)
{
    Messages.push_back({prompt, buttons, title});
    // std::exchange clears WhileAsking before calling it, so it runs only once, even if the
    // callback opens another message box.
    if (WhileAsking)
        std::exchange(WhileAsking, nullptr)();
    // With nothing queued, YesNo fails the test and answers No, YesNoCancel fails and answers
    // Cancel, and any other buttons answer Ok without failing.
    if (MsgAnswers.empty()) {
        if (buttons == MsgButtons::YesNo)
            ADD_FAILURE() << "no answer queued for the question: " << prompt;
        if (buttons == MsgButtons::YesNoCancel) {
            ADD_FAILURE() << "no answer queued for the question: " << prompt;
            return MsgResult::Cancel;
        }
        return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
    const MsgResult answer = MsgAnswers.front();
    MsgAnswers.pop_front();
    return answer;
}

std::string ScriptedDesktop::InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText)
{
    Inputs.push_back({prompt, title, defaultText});
    if (InputAnswers.empty()) {
        ADD_FAILURE() << "no answer queued for the input box: " << prompt;
        return {};
    }
    std::string answer = InputAnswers.front();
    InputAnswers.pop_front();
    return answer;
}

void ScriptedDesktop::Launch(const std::string& program, const std::vector<std::string>& arguments,
                             WindowStyle style)
{
    Launches.push_back({program, arguments, style});
    // The launch is recorded before the throw, so tests also see attempts that failed.
    if (FailLaunches)
        throw PlatformError(53, "File not found");
}

} // namespace tarnwick::test
