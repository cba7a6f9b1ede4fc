#pragma once

#include "toolkit/Desktop.h"

namespace tarnwick {

// The real desktop: Qt's message and input boxes, detached processes, the
// system beep, and an immediate exit.
class QtDesktop final : public Desktop {
public:
    MsgResult MsgBox(const std::string& prompt, MsgButtons buttons, const std::string& title = "") override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void Launch(const std::string& program, const std::vector<std::string>& arguments, WindowStyle style) override;
    void Beep() override;
    void EndProgram() override;
};

} // namespace tarnwick
