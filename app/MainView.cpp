// The main window's View and Run commands: the viewer in text, picture or
// raw form, the browser and the media player, and running a program.
#include "app/Main.h"

#include "common/AttributeCascade.h"
#include "common/PlatformError.h"

namespace tarnwick {

Viewer& Main::ViewerForm()
{
    // One viewer window for the life of the program, on its own service.
    if (!ViewerWindow)
        ViewerWindow = std::make_unique<Viewer>(m_fileSystem, m_desktop);
    return *ViewerWindow;
}

void Main::ViewBut_Click()
{
    Form.SetMousePointer(Hourglass);
    // Programs are handed the machine's own paths, each as one argument and
    // never through a shell, so a name with blanks stays whole and no name
    // can add options or commands (a full path never starts with "-").
    try {
        const std::string tag = ViewBut.Tag();
        if (tag.size() > 4 && State.FileSys) {
            const std::string kind = tag.substr(0, 4);
            const std::string path = tag.substr(4);
            if (kind == "TXT ") {
                const CascadedAttributes attributes = AttributeCascade(State.FileSys->GetFile(path)->Attributes());
                std::int16_t saveButton = attributes.ReadOnly ? 0 : -1;
                ViewerForm().LoadTextFile(path, saveButton);
            } else if (kind == "PIC ") {
                ViewerForm().LoadPic(path);
            } else if (kind == "HTM ") {
                m_desktop.Launch(State.FileSys->LocalPath(State.BrowserPath), {State.FileSys->LocalPath(path)},
                                 WindowStyle::Maximized);
            } else if (kind == "MED ") {
                m_desktop.Launch(State.FileSys->LocalPath(State.PlayerPath), {State.FileSys->LocalPath(path)},
                                 WindowStyle::Normal);
            } else if (kind == "RAW ") {
                if (!State.SelFile)
                    throw PlatformError(91, "Object variable or With block variable not set");
                const std::uint64_t bytes = State.SelFile->Size();
                if (bytes > static_cast<std::uint64_t>(INT32_MAX))
                    throw PlatformError(Overflow);
                std::int32_t size = static_cast<std::int32_t>(bytes);
                ViewerForm().LoadRaw(path, size, 2);
            }
        }
    } catch (const std::exception&) {
        // Nothing is reported: the pointer comes back and the window goes on.
    }
    Form.SetMousePointer(DefaultPointer);
}

void Main::RunBut_Click()
{
    // The selected file itself is started, with no shell between.
    try {
        if (!State.FileSys)
            throw PlatformError(91, "Object variable or With block variable not set");
        m_desktop.Launch(State.FileSys->LocalPath(State.SelFilePath), {}, WindowStyle::Minimized);
    } catch (const std::exception&) {
        m_desktop.Beep();
    }
}

} // namespace tarnwick
