// The main window's file list: listing a folder, a click on a file with the
// buttons and labels it sets, and renaming files from the list.
#include "app/FileKinds.h"
#include "app/Main.h"

#include "common/PlatformError.h"
#include "common/SizeText.h"

namespace tarnwick {

namespace {

[[noreturn]] void NoObject()
{
    throw PlatformError(91, "Object variable or With block variable not set");
}

// Puts the form's mouse pointer back to `rest` however the work ends.
class PointerRestore {
public:
    PointerRestore(Form& form, int rest) : m_form(form), m_rest(rest) {}
    ~PointerRestore() { m_form.SetMousePointer(m_rest); }
    PointerRestore(const PointerRestore&) = delete;
    PointerRestore& operator=(const PointerRestore&) = delete;

private:
    Form& m_form;
    int m_rest;
};

} // namespace

void Main::PopulateFileList(const std::string& path)
{
    m_files.Begin();
    Form.SetMousePointer(ArrowHourglass);
    const PointerRestore restore(Form, m_operations.RestingPointer());
    if (!State.FileSys)
        NoObject();
    // The files listed are those of the volume the tree shows at the letter.
    const auto shown = m_rootVolumes.find(path.substr(0, 2));
    const VolumeId volume = shown != m_rootVolumes.end() ? shown->second : VolumeId{};
    CheckSameVolume(path, volume);
    State.CurFolder = State.FileSys->GetFolder(path);
    HideButtons();
    m_files.Opened(path, volume);

    std::vector<std::shared_ptr<File>> files = State.CurFolder->Files();
    const auto count = static_cast<long long>(files.size());
    const double total = m_files.Fill(std::move(files));
    State.SelFile.reset();
    Sizelbl.SetTag(SizeText(total));
    Sizelbl.SetCaption(std::to_string(count) + " Files: " + Sizelbl.Tag());
    WatchShown();
}

void Main::HideButtons()
{
    RunBut.SetVisible(false);
    ViewBut.SetVisible(false);
    CopyBut.SetEnabled(false);
    DelBut.SetEnabled(false);
    Sizelbl.SetCaption("");
}

void Main::FileList_ItemClick(ListItem* item)
{
    if (!item)
        return;
    if (item->Index() == State.LastItemIndex && State.EditArmed == 1 && m_files.ClickedAgain(*item)) {
        FileList.SetSelectedItem(item);
        FileList.StartLabelEdit();
        State.EditArmed = 0;
        return;
    }
    State.EditArmed = 1;
    FileList.SetSelectedItem(item);
    try {
        if (item->Key() == "ABOUT") {
            ShowAbout();
            return;
        }
        const std::string key = item->Key();
        const int index = item->Index();
        const FileKind kind = ClassifyFile(item->Text(), State.BrowserFound, State.PlayerFound);
        State.SelFilePath = key;
        ViewBut.SetCaption("View");
        ViewBut.SetVisible(false);
        RunBut.SetVisible(kind.Run);
        State.View = {};
        if (!kind.Request.empty()) {
            State.View = RequestFor(kind.Request, key);
            ViewBut.SetVisible(true);
        }
        // A batch file is both run and read: View goes beside Run.
        if (FileExtension(item->Text()) == ".bat")
            ViewBut.SetLeft(RunBut.Left() + RunBut.Width());
        else
            ViewBut.SetLeft(RunBut.Left());

        CopyBut.SetEnabled(true);
        DelBut.SetEnabled(true);
        if (!State.FileSys)
            NoObject();
        State.SelFile = State.FileSys->GetFile(key);
        Attriblbl.SetCaption(AttributeWords(State.SelFile->Attributes()));
        const std::uint64_t size = State.SelFile->Size();
        Sizelbl.SetCaption(SizeText(static_cast<double>(size)) + " / " + Sizelbl.Tag());
        State.LastItemIndex = index;
        m_files.Clicked(*item);
        if (size < RawViewLimit && !ViewBut.Visible() && !RunBut.Visible()) {
            ViewBut.SetCaption("Raw View");
            State.View = {ViewKind::Raw, key};
            ViewBut.SetVisible(true);
        }
    } catch (const std::exception&) {
        m_desktop.Beep();
    }
}

void Main::FileList_AfterLabelEdit(ListItem* item, const std::string& newText)
{
    // The file renamed is the edited item's own, wherever the selection has
    // gone since the edit began (Tab and the arrow keys move it as they end
    // the edit).
    if (!item || item->Key() == "ABOUT")
        return;
    // A file that a running paste or delete reads or writes keeps its name
    // until it is done, and no file takes the name a paste's copy is to take.
    if (m_operations.RenameTouches(item->Key(), newText)) {
        m_desktop.Beep();
        return;
    }
    std::shared_ptr<File> file;
    try {
        if (!State.FileSys)
            NoObject();
        file = State.FileSys->GetFile(item->Key());
        const std::string oldPath = file->Path();
        file->SetName(newText);
        item->SetText(newText);
        const std::string newPath = file->Path();
        item->SetKey(newPath);
        if (State.SelFile && State.SelFilePath == oldPath)
            State.SelFile = file;
        FollowRename(oldPath, newPath);
        m_files.PlaceInOrder(item, State.LastItemIndex);
    } catch (const PlatformError& error) {
        ShowRenameFailure(error);
        try {
            if (!file)
                NoObject();
            item->SetText(file->Name());
        } catch (const std::exception&) {
            try {
                if (State.CurFolder)
                    PopulateFileList(State.CurFolder->Path());
            } catch (const std::exception&) {
            }
        }
    }
}

} // namespace tarnwick
