// The viewer form: its handlers, which hand each file to its page, and the
// questions that keep unsaved edits from being lost.
#include "viewer/Viewer.h"

#include "common/PlatformError.h"

namespace tarnwick {

Viewer::Viewer(FileSystemFactory fileSystem, Desktop& desktop)
    : m_factory(std::move(fileSystem))
    , m_context{*this, desktop, m_jobs, [this]() -> FileSystemService& { return Files(); }}
{
    HexView.Click = [this] { HexView_Click(); };
    DecView.Click = [this] { DecView_Click(); };
    TextView.Click = [this] { TextView_Click(); };
    RawBar.Change = [this] { RawBar_Change(); };
    SaveBut.Click = [this] { SaveBut_Click(); };
    Text.Scrolled = [this] { Text_Scrolled(); };
    DiskTimer.Tick = [this] { DiskTimer_Timer(); };
    Form.QueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
    Form.Unload = [this] { Form_Unload(); };

    try {
        m_files = m_factory();
    } catch (const std::exception&) {
        m_files.reset();
    }
}

Viewer::~Viewer() = default;

FileSystemService& Viewer::Files()
{
    if (!m_files)
        m_files = m_factory();
    if (!m_files)
        throw PlatformError(PathFileAccessError);
    return *m_files;
}

void Viewer::LoadRaw(const std::string& FilePath, std::int32_t& FileSize, std::int16_t LoadMethod)
{
    const std::int32_t size = FileSize;
    if (!LetEditsGo("before another file is shown", [this, FilePath, size, LoadMethod] {
            std::int32_t again = size;
            LoadRaw(FilePath, again, LoadMethod);
        }))
        return;
    m_big.Forget();
    m_raw.Load(FilePath, FileSize, LoadMethod);
}

void Viewer::GetRaw(const std::string& FilePath, std::int32_t StartKByte, std::int32_t FinishKByte,
                    std::int16_t LoadMethod)
{
    m_raw.Window(FilePath, StartKByte, FinishKByte, LoadMethod);
}

void Viewer::LoadTextFile(const std::string& FilePath, std::int16_t& SaveButton)
{
    const std::int16_t saveButton = SaveButton;
    if (!LetEditsGo("before another file is shown", [this, FilePath, saveButton] {
            std::int16_t again = saveButton;
            LoadTextFile(FilePath, again);
        }))
        return;
    m_text.Load(FilePath, saveButton);
}

void Viewer::LoadPic(const std::string& FilePath)
{
    if (!LetEditsGo("before another file is shown", [this, FilePath] { LoadPic(FilePath); }))
        return;
    m_big.Forget();
    m_picture.Load(FilePath);
}

void Viewer::RawBar_Change() { m_raw.BarChanged(); }

void Viewer::ModeClicked(std::int16_t method)
{
    if (m_context.Loading != 0)
        return;
    std::int32_t size = m_raw.Size();
    LoadRaw(m_raw.Path(), size, method);
}

void Viewer::HexView_Click() { ModeClicked(HexForm); }
void Viewer::DecView_Click() { ModeClicked(DecimalForm); }
void Viewer::TextView_Click() { ModeClicked(TextForm); }

void Viewer::SaveBut_Click()
{
    // Only a text that finished loading editable can be saved, once at a time.
    if (!SaveBut.Visible() || Text.Locked() || m_jobs.Saving())
        return;
    SaveText([](bool) {});
}

void Viewer::SaveText(SaveTarget::Saved saved)
{
    // A save holds what would clash with it from its first step to its last.
    m_jobs.BeginSave();
    auto ended = [this, saved = std::move(saved)](bool written) {
        m_jobs.EndSave();
        saved(written);
    };
    // The file is looked at first: another program's changes are not
    // written over unasked, nor a link put at its name followed.
    m_target.Begin(
        [this, ended](std::shared_ptr<TextOutput> output) {
            if (m_big.Mapped())
                m_big.Save(std::move(output), ended);
            else
                m_text.Save(std::move(output), ended);
        },
        ended);
}

void Viewer::DiskTimer_Timer() { m_big.DiskTimer_Timer(); }
void Viewer::Text_Scrolled() { m_big.Text_Scrolled(); }

bool Viewer::HasUnsavedEdits() const
{
    if (!SaveBut.Visible() || Text.Locked() || !Text.Modified())
        return false;
    if (m_big.Mapped())
        return !Text.Store().SameAsSource();
    return m_text.Differs();
}

bool Viewer::LetEditsGo(const char* when, std::function<void()> afterSave)
{
    // A save under way reads the text shown: nothing replaces it until it is done.
    if (m_jobs.Saving())
        return false;
    if (!HasUnsavedEdits())
        return true;
    const MsgResult answer = m_context.Desk.MsgBox(
        "The text of " + m_target.Path() + " has changes that are not saved.\nSave them " + when + "?",
        MsgButtons::YesNoCancel, DefaultTitle);
    if (answer == MsgResult::No)
        return true;
    if (answer == MsgResult::Yes) {
        SaveText([this, afterSave = std::move(afterSave)](bool saved) {
            if (saved)
                afterSave();
            else
                KeepEdits();
        });
        return false;
    }
    KeepEdits();
    return false;
}

void Viewer::KeepEdits()
{
    // The edits stay: the user goes on with them in the viewer, not in the
    // window that was active when the question came.
    if (Form.IsShown())
        Text.SetFocus();
}

void Viewer::Form_QueryUnload(bool& cancel)
{
    Form_QueryUnload(cancel, [this] { Form.Close(); });
}

void Viewer::Form_QueryUnload(bool& cancel, std::function<void()> closeAgain)
{
    // Closing stops a load under way at once; only finished, edited text is
    // asked about, and a save under way finishes first.
    if (!LetEditsGo("before the viewer closes", std::move(closeAgain)))
        cancel = true;
}

void Viewer::Form_Unload()
{
    m_context.Loading = 0;
    // A load under way shows nothing once the viewer closed.
    m_jobs.DropLoads();
    m_big.Forget();
    ResetControls();
}

} // namespace tarnwick
