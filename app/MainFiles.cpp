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
    FileList.ListItems.Clear();
    ++m_listings;
    Form.SetMousePointer(ArrowHourglass);
    const PointerRestore restore(Form, m_operations.RestingPointer());
    if (!State.FileSys)
        NoObject();
    m_listed.clear();
    // The files listed are those of the volume the tree shows at the letter.
    const auto shown = m_rootVolumes.find(path.substr(0, 2));
    const VolumeId volume = shown != m_rootVolumes.end() ? shown->second : VolumeId{};
    CheckSameVolume(path, volume);
    State.CurFolder = State.FileSys->GetFolder(path);
    HideButtons();
    m_listed = path;
    m_listedVolume = volume;

    double total = 0;
    long long count = 0;
    std::vector<std::shared_ptr<File>> files = State.CurFolder->Files();
    m_order.Sort(files, [](const std::shared_ptr<File>& file) { return file->Name(); });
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
    if (item->Index() == State.LastItemIndex && State.EditArmed == 1 && SameObject(item->Life(), m_lastItemClicked)) {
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
        m_lastItemClicked = item->Life();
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
        PlaceInOrder(item);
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

void Main::PlaceInOrder(ListItem* item)
{
    // The other items are in order: the renamed one goes before the first
    // of them its new name precedes, found by halving.
    auto& items = FileList.ListItems;
    ListItem* last = State.LastItemIndex >= 1 && State.LastItemIndex <= items.Count() ? items(State.LastItemIndex) : nullptr;
    const int others = items.Count() - 1;
    const auto other = [&](int k) { return items(k + 1 >= item->Index() ? k + 2 : k + 1); };
    int low = 0;
    int high = others;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (m_order.Before(other(middle)->Text(), item->Text()))
            low = middle + 1;
        else
            high = middle;
    }
    items.Move(item, low + 1);
    // The item last clicked keeps its claim to the next click, wherever it went.
    if (last)
        State.LastItemIndex = last->Index();
}

} // namespace tarnwick
