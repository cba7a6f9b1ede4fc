// The main window's file list: listing a folder, a click on a file with the
// buttons and labels it sets, and renaming files from the list.
#include "app/FileKinds.h"
#include "app/FolderRules.h"
#include "app/Main.h"

#include "common/PlatformError.h"
#include "common/SizeText.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The names a listing shows before the rest of a big folder's: more than a
// list shows at once.
constexpr std::size_t FirstScreenful = 256;

} // namespace

void Main::PopulateFileList(const std::string& path, std::function<void(const std::exception&)> failed,
                            std::function<void()> then, std::shared_ptr<const LookedFiles> looked)
{
    m_calls.Drop(m_listing);
    m_files.Begin();
    // What the buttons and labels said of the last list's file no longer stands.
    HideButtons();
    State.SelFile.reset();
    const auto fail = [failed](const std::exception& failure) {
        if (failed)
            failed(failure);
    };
    if (!State.FileSys) {
        fail(PlatformError(91, "Object variable or With block variable not set"));
        return;
    }
    FileList.SetMousePointer(ArrowHourglass);
    // The files listed are those of the volume the tree shows at the letter.
    const auto shown = m_rootVolumes.find(path.substr(0, 2));
    const VolumeId volume = shown != m_rootVolumes.end() ? shown->second : VolumeId{};
    struct Listing {
        std::shared_ptr<tarnwick::Folder> Opened;
        std::vector<ListedEntry> Files;
        // Whether the names were shown before the sizes came.
        bool NamesShown = false;
    };
    auto read = std::make_shared<Listing>();
    const unsigned listing = m_files.Listings();
    const auto sort = [order = m_sharedOrder](std::vector<ListedEntry>& entries) {
        order->Sort(entries, [](const ListedEntry& entry) -> const std::string& { return entry.Name; });
    };
    // What the names shown early do on the window's thread. The drive's
    // thread only hands it back through its post, which drops it once the
    // window is gone; the work itself holds nothing of the window.
    auto show = std::make_shared<const std::function<void(ListBatch&, bool)>>(
        [this, path, volume, listing](ListBatch& batch, bool first) {
            if (m_files.Listings() != listing)
                return;
            if (first) {
                if (!m_files.Listed().empty() || FileList.ListItems.Count() > 0)
                    return;
                m_files.Opened(path, volume);
            } else if (m_files.Listed() != path) {
                return;
            }
            m_files.ShowInOrder(std::move(batch));
        });
    m_listing = m_calls.AskPosting(
        path,
        [read, path, volume, sort, show, looked, maker = m_files.Maker()](FileSystemService& service,
                                                                          const DriveCalls::Post& post) {
            CheckSameVolume(service, path, volume);
            read->Opened = looked ? looked->Opened : service.GetFolder(path);
            // The names come first, as soon as the folder is read, and show
            // while each entry is looked up; the sizes and the files whose
            // kind a look-up tells follow, and the count when all are there.
            Wanted wanted;
            wanted.Folders = false;
            wanted.NamesFirst = true;
            std::vector<ListedEntry> names;
            bool wantedStill = true;
            const auto showNames = [&] {
                if (names.empty())
                    return;
                // Sorted here, where the sort keys cost the window nothing.
                sort(names);
                // A screenful goes at once; the rest follows, its items made
                // here meanwhile, so that showing them costs the window nothing.
                const std::size_t screenful = std::min(names.size(), FirstScreenful);
                for (std::size_t from = 0; from < names.size() && wantedStill;) {
                    const std::size_t to = from == 0 ? screenful : names.size();
                    auto shown = std::make_shared<ListBatch>(maker.Make(names, from, to));
                    const bool first = from == 0;
                    wantedStill = post([show, shown, first] { (*show)(*shown, first); });
                    from = to;
                }
                names = {};
                read->NamesShown = wantedStill;
            };
            if (looked) {
                // The expansion looked at every file already: they show as they are.
                names = looked->Files;
                read->Files = looked->Files;
                showNames();
            } else {
                read->Opened->ReadEntries(wanted, [&](EntryBatch& batch) {
                    if (!batch.Sized) {
                        // Every name the folder's read tells, shown before the look-ups begin.
                        names = std::move(batch.Entries);
                        read->Files.reserve(names.size());
                        showNames();
                        return wantedStill;
                    }
                    for (ListedEntry& entry : batch.Entries)
                        read->Files.push_back(std::move(entry));
                    return wantedStill;
                });
            }
            sort(read->Files);
        },
        [this, read, path, volume, fail, then = std::move(then)](std::exception_ptr failure) {
            FileList.SetMousePointer(DefaultPointer);
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    fail(error);
                }
                return;
            }
            State.CurFolder = read->Opened;
            const auto count = static_cast<long long>(read->Files.size());
            double total = 0;
            // A file the user picked among the names shown early keeps its
            // selection, its buttons and its look-up still to come.
            const bool picked = m_files.Listed() == path && (State.SelFile || DriveCalls::Waiting(m_fileLook));
            if (!picked)
                HideButtons();
            if (m_files.Listed() == path) {
                // The names are shown: the items take the whole listing in place.
                total = m_files.Merge(read->Files, State.LastItemIndex);
            } else {
                m_files.Opened(path, volume);
                total = m_files.FillInOrder(std::move(read->Files));
            }
            Sizelbl.SetTag(SizeText(total));
            if (!picked) {
                State.SelFile.reset();
                Sizelbl.SetCaption(std::to_string(count) + " Files: " + Sizelbl.Tag());
            } else if (State.SelFile) {
                Sizelbl.SetCaption(SizeText(static_cast<double>(State.SelFile->Size())) + " / " + Sizelbl.Tag());
            }
            WatchShown();
            if (then)
                then();
        });
}

void Main::HideButtons()
{
    // A file's look-up still on its way is of a file no longer selected.
    m_calls.Drop(m_fileLook);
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
        LookAtFile(item, key, index);
    } catch (const std::exception&) {
        m_desktop.Beep();
    }
}

void Main::LookAtFile(ListItem* item, const std::string& key, int index)
{
    // The file's attributes and size are read on its drive's thread; a click
    // on another item meanwhile drops them.
    struct Look {
        std::shared_ptr<tarnwick::File> Found;
        int Attributes = 0;
        std::uint64_t Size = 0;
    };
    auto look = std::make_shared<Look>();
    const std::weak_ptr<const void> life = item->Life();
    m_calls.Drop(m_fileLook);
    m_fileLook = m_calls.Ask(
        key,
        [look, key](FileSystemService& service) {
            look->Found = service.GetFile(key);
            look->Attributes = look->Found->Attributes();
            look->Size = look->Found->Size();
        },
        [this, look, life, item, key, index](std::exception_ptr failure) {
            // What was set before the failure stays.
            if (failure) {
                if (look->Found)
                    State.SelFile = look->Found;
                m_desktop.Beep();
                return;
            }
            try {
                State.SelFile = look->Found;
                Attriblbl.SetCaption(AttributeWords(look->Attributes));
                Sizelbl.SetCaption(SizeText(static_cast<double>(look->Size)) + " / " + Sizelbl.Tag());
                State.LastItemIndex = index;
                if (!life.expired())
                    m_files.Clicked(*item);
                if (look->Size < RawViewLimit && !ViewBut.Visible() && !RunBut.Visible()) {
                    ViewBut.SetCaption("Raw View");
                    State.View = {ViewKind::Raw, key};
                    ViewBut.SetVisible(true);
                }
            } catch (const std::exception&) {
                m_desktop.Beep();
            }
        });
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
    if (!State.FileSys)
        return;
    // The rename is made on the file's drive's thread; the item and the
    // paths follow when it is done.
    struct Renamed {
        std::shared_ptr<File> Renamed;
        std::string OldPath;
        std::string NewPath;
        Followed Now;
    };
    auto renamed = std::make_shared<Renamed>();
    const std::weak_ptr<const void> life = item->Life();
    m_calls.Ask(
        item->Key(),
        [renamed, key = item->Key(), newText, folderPath = m_folder ? m_folder->Path() : std::string(),
         filePath = State.SelFilePath](FileSystemService& service) {
            renamed->Renamed = service.GetFile(key);
            renamed->OldPath = renamed->Renamed->Path();
            renamed->Renamed->SetName(newText);
            renamed->NewPath = renamed->Renamed->Path();
            renamed->Now = ReadFollowed(service, renamed->OldPath, renamed->NewPath, folderPath, filePath);
        },
        [this, renamed, item, life, newText](std::exception_ptr failure) {
            if (!failure) {
                const std::string& oldPath = renamed->OldPath;
                const std::string& newPath = renamed->NewPath;
                if (!life.expired()) {
                    item->SetText(newText);
                    item->SetKey(newPath);
                }
                Followed now = renamed->Now;
                if (State.SelFile && State.SelFilePath == oldPath) {
                    now.FilePath = newPath;
                    now.FileNow = renamed->Renamed;
                }
                FollowRename(oldPath, newPath, now);
                if (!life.expired())
                    m_files.PlaceInOrder(item, State.LastItemIndex);
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const PlatformError& error) {
                ShowRenameFailure(error);
                if (life.expired())
                    return;
                if (renamed->Renamed)
                    item->SetText(renamed->Renamed->Name());
                else if (State.CurFolder)
                    PopulateFileList(State.CurFolder->Path());
            } catch (const std::exception&) {
            }
        });
}

} // namespace tarnwick
