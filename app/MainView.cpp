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
    if (Busy())
        return;
    Form.SetMousePointer(Hourglass);
    // Programs are handed the machine's own paths, each as one argument and
    // never through a shell, so a name with blanks stays whole and no name
    // can add options or commands (a full path never starts with "-").
    try {
        const ViewRequest request = State.View;
        if (request.Kind != ViewKind::None && State.FileSys) {
            const std::string& path = request.Path;
            const ViewKind kind = request.Kind;
            if (kind == ViewKind::Text) {
                // Whether the file may be saved is read on its drive's
                // thread; the viewer loads it when the answer comes.
                auto readOnly = std::make_shared<bool>(false);
                FileList.SetMousePointer(ArrowHourglass);
                m_calls.Drop(m_viewLook);
                m_viewLook = m_calls.Ask(
                    path,
                    [path, readOnly](FileSystemService& service) {
                        *readOnly = AttributeCascade(service.GetFile(path)->Attributes()).ReadOnly;
                    },
                    [this, path, readOnly](std::exception_ptr failure) {
                        FileList.SetMousePointer(DefaultPointer);
                        // Nothing is reported for a file that cannot be read.
                        if (failure)
                            return;
                        std::int16_t saveButton = *readOnly ? 0 : -1;
                        ViewerForm().LoadTextFile(path, saveButton);
                    });
            } else if (kind == ViewKind::Picture) {
                ViewerForm().LoadPic(path);
            } else if (kind == ViewKind::Html) {
                m_desktop.Launch(State.FileSys->LocalPath(State.BrowserPath), {State.FileSys->LocalPath(path)},
                                 WindowStyle::Maximized);
            } else if (kind == ViewKind::Media) {
                m_desktop.Launch(State.FileSys->LocalPath(State.PlayerPath), {State.FileSys->LocalPath(path)},
                                 WindowStyle::Normal);
            } else if (kind == ViewKind::Raw) {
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
    if (Busy())
        return;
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
