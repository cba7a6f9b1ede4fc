#include "app/Main.h"

namespace tarnwick {

void Main::Sizelbl_Click()
{
    // A listing empties SelFile: with no file selected the labels show
    // folder figures and a click on them does nothing.
    if (!State.SelFile)
        return;
    if (!Properties)
        Properties = std::make_unique<PropertiesF>(m_desktop);
    Properties->Display(State.SelFile);
}

void Main::Attriblbl_Click()
{
    Sizelbl_Click();
}

} // namespace tarnwick
