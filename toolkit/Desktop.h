#pragma once

#include <string>
#include <vector>

namespace tarnwick {

enum class MsgButtons { OkOnly, YesNo, YesNoCancel };
enum class MsgResult { Ok, Yes, No, Cancel };

// How a launched program's window first appears, where the platform honours it.
enum class WindowStyle { Normal = 1, Minimized = 2, Maximized = 3 };

// The host's dialogs and side effects that windows use: message and input
// boxes, launching programs, the beep and ending the program. Windows receive
// one from whoever creates them; tests hand them a scripted double.
class Desktop {
public:
    virtual ~Desktop() = default;

    // A modal message box; the title is "Tarnwick" when none is given.
    virtual MsgResult MsgBox(const std::string& prompt, MsgButtons buttons, const std::string& title = "") = 0;
    // A modal input box; returns the text typed, or "" when cancelled.
    virtual std::string InputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;
    // Starts `program` with `arguments`, directly and never through a shell.
    // Fails with PlatformError 53 when the program cannot be started.
    virtual void Launch(const std::string& program, const std::vector<std::string>& arguments,
                        WindowStyle style) = 0;
    virtual void Beep() = 0;
    // Ends the program at once, with every window, timer and copy in progress.
    virtual void EndProgram() = 0;
};

// The title a message box takes when none is given.
inline constexpr const char* DefaultTitle = "Tarnwick";

} // namespace tarnwick
