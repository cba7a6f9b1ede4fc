// The main window's side of its long operations (see LongOperations): which
// commands wait while one runs, and the title that shows its progress.
#include "app/Main.h"

namespace tarnwick {

bool Main::Busy() const
{
    return m_operations.Busy();
}

void Main::HoldCommands(bool hold)
{
    for (Button* button : {&PasteBut, &FolDelBut, &DelBut, &CreateFol, &CopyBut, &FolCopyBut, &ViewBut, &RunBut})
        button->SetHeld(hold);
}

void Main::ShowCaption()
{
    std::string caption = "Tarnwick";
    if (m_queuePercent >= 0)
        caption = std::to_string(m_queuePercent) + "% - " + caption;
    if (!m_operations.Progress().empty())
        caption = m_operations.Progress() + " - " + caption;
    Form.SetCaption(caption);
}

} // namespace tarnwick
