#include "app/Main.h"

namespace tarnwick {

void Main::Sizelbl_Click()
{
    // A listing empties SelFile: with no file selected the labels show
    // folder figures and a click on them does nothing.
    if (!State.SelFile)
        return;
    if (!Properties) {
        Properties = std::make_unique<PropertiesF>(m_desktop);
        // The attributes changed in the dialog are written on the file's
        // drive's thread; a failure is told when it comes.
        Properties->SetRunner([this](std::function<void()> work, std::function<void(const std::exception&)> failed) {
            m_calls.Ask(
                State.SelFilePath, [work = std::move(work)](FileSystemService&) { work(); },
                [failed = std::move(failed)](std::exception_ptr failure) {
                    try {
                        if (failure)
                            std::rethrow_exception(failure);
                    } catch (const std::exception& error) {
                        failed(error);
                    }
                });
        });
    }
    // What the dialog shows is read on the file's drive's thread; it opens
    // when the answer comes, for the file that was asked about.
    const std::shared_ptr<File> file = State.SelFile;
    auto look = std::make_shared<FileLook>();
    m_calls.Ask(
        State.SelFilePath, [file, look](FileSystemService&) { *look = FileLook::Read(*file); },
        [this, file, look](std::exception_ptr) {
            if (Properties)
                Properties->Display(file, *look);
        });
}

void Main::Attriblbl_Click()
{
    Sizelbl_Click();
}

} // namespace tarnwick
