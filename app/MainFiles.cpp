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

// Puts the form's mouse pointer back to the default however the work ends.
class PointerRestore {
public:
    explicit PointerRestore(Form& form) : m_form(form) {}
    ~PointerRestore() { m_form.SetMousePointer(DefaultPointer); }
    PointerRestore(const PointerRestore&) = delete;
    PointerRestore& operator=(const PointerRestore&) = delete;

private:
    Form& m_form;
};

} // namespace

void Main::PopulateFileList(const std::string& path)
{
    FileList.ListItems.Clear();
    Form.SetMousePointer(ArrowHourglass);
    const PointerRestore restore(Form);
    if (!State.FileSys)
        NoObject();
    State.CurFolder = State.FileSys->GetFolder(path);
    HideButtons();

    double total = 0;
    long long count = 0;
    std::vector<std::shared_ptr<File>> files = State.CurFolder->Files();
    for (auto& file : files) {
        total += static_cast<double>(file->Size());
        FileList.ListItems.Add(file->Path(), file->Name());
        ++count;
        // Each file object goes once listed, so a big folder is not held twice over.
        file.reset();
    }
    State.SelFile.reset();
    Sizelbl.SetTag(SizeText(total));
    Sizelbl.SetCaption(std::to_string(count) + " Files: " + Sizelbl.Tag());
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
    if (item->Index() == State.LastItemIndex && State.EditArmed == 1) {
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
        if (!kind.Request.empty()) {
            ViewBut.SetTag(kind.Request + key);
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
        if (size < RawViewLimit && !ViewBut.Visible() && !RunBut.Visible()) {
            ViewBut.SetCaption("Raw View");
            ViewBut.SetTag("RAW " + key);
            ViewBut.SetVisible(true);
        }
    } catch (const std::exception&) {
        m_desktop.Beep();
    }
}

void Main::FileList_AfterLabelEdit(const std::string& newText)
{
    ListItem* item = nullptr;
    try {
        item = FileList.ListItems(State.LastItemIndex);
        // The file renamed is the edited item's own.
        if (!State.SelFile || State.SelFile->Path() != item->Key()) {
            if (!State.FileSys)
                NoObject();
            State.SelFile = State.FileSys->GetFile(item->Key());
        }
        const std::string oldPath = State.SelFile->Path();
        State.SelFile->SetName(newText);
        item->SetText(newText);
        // The item, the selection and the View request follow the new name.
        const std::string newPath = State.SelFile->Path();
        item->SetKey(newPath);
        if (State.SelFilePath == oldPath)
            State.SelFilePath = newPath;
        if (ViewBut.Tag().size() > 4 && ViewBut.Tag().substr(4) == oldPath)
            ViewBut.SetTag(ViewBut.Tag().substr(0, 4) + newPath);
    } catch (const PlatformError& error) {
        ShowRenameFailure(error);
        try {
            if (!item || !State.SelFile)
                NoObject();
            item->SetText(State.SelFile->Name());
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
