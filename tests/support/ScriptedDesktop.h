#pragma once

#include "toolkit/Desktop.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::test {

// A desktop whose dialogs answer from queues filled in advance, and which
// records launches, beeps and the end of the program instead of doing them.
class ScriptedDesktop final : public Desktop {
public:
    struct Message {
        std::string Prompt;
        MsgButtons Buttons;
        std::string Title;
    };
    struct Input {
        std::string Prompt;
        std::string Title;
        std::string DefaultText;
    };
    struct Launch {
        std::string Program;
        std::vector<std::string> Arguments;
        WindowStyle Style;
    };

    // Answers for the next message boxes (questions need one each; an OK
    // box without an answer queued takes Ok) and input boxes.
    std::deque<MsgResult> MsgAnswers;
    std::deque<std::string> InputAnswers;
    // Runs while a message box is open, before it is answered: the world
    // changing under a question. Taken (and so run) once.
    std::function<void()> WhileAsking;
    // When set, every launch fails as a missing program would.
    bool FailLaunches = false;

    std::vector<Message> Messages;
    std::vector<Input> Inputs;
    std::vector<Launch> Launches;
    int Beeps = 0;
    int EndRequests = 0;

    MsgResult MsgBox(const std::string& prompt, MsgButtons buttons, const std::string& title = "") override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void Launch(const std::string& program, const std::vector<std::string>& arguments, WindowStyle style) override;
    void Beep() override { ++Beeps; }
    void EndProgram() override { ++EndRequests; }
};

} // namespace tarnwick::test
