#pragma once

#include "toolkit/WindowToolkit.h"

namespace tarnwick {

// The About box: the program's name, version and build date on black, closed
// by a click anywhere. Created when shown and destroyed when closed.
class About {
public:
    About();

    void Form_Click();

    tarnwick::Form Form;
    Image Logo{Form};
    Label ProductLbl{Form, "Tarnwick"};
    Label VersionLbl{Form, "Version 1.6"};
    Label CompiledLbl{Form, "Compiled 1/11/04"};
};

} // namespace tarnwick
