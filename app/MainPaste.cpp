// The main window's Paste: at once, or queued with a modifier key held. What
// the paste needs to know before its question is read where each end is: the
// source still on the volume the user saw and still there on the source's
// drive's thread; the target still on its volume, the folder still the one
// listed and what stands at the copy's name already on the target's. The
// question, and the paste itself as a job, follow once both have answered,
// so a drive that does not answer holds its own calls alone.
#include "app/FolderRules.h"
#include "app/Main.h"

#include "common/PlatformError.h"
#include "fs/WindowsPath.h"

namespace tarnwick {

namespace {

// The files and folders below a copied folder, by their names: what a
// merging paste would bring into the folder of the same name.
struct CopiedTree {
    std::vector<std::string> Files;
    std::vector<std::pair<std::string, CopiedTree>> Folders;
};

// Read on the source's drive's thread.
CopiedTree TreeOf(const Folder& source)
{
    CopiedTree tree;
    for (const auto& file : source.Files())
        tree.Files.push_back(file->Name());
    for (const auto& folder : source.SubFolders())
        tree.Folders.emplace_back(folder->Name(), TreeOf(*folder));
    return tree;
}

// The files below `dest` that have a file of the same relative path in
// `copied`: the files a merging folder paste would replace. Read on the
// target's drive's thread.
void FilesReplaced(FileSystemService& fileSys, const CopiedTree& copied, const std::string& dest,
                   std::vector<std::string>& replaced)
{
    for (const std::string& file : copied.Files)
        if (const std::string there = dest + "\\" + file; fileSys.FileExists(there))
            replaced.push_back(there);
    for (const auto& [name, folder] : copied.Folders) {
        const std::string inside = dest + "\\" + name;
        if (fileSys.FolderExists(inside))
            FilesReplaced(fileSys, folder, inside, replaced);
    }
}

} // namespace

// A paste as the user asked for it, with what its look at the disk found.
struct Main::PastePlan {
    ClipKind Kind = ClipKind::None;
    std::string Source;
    std::string Target;
    VolumeId SourceVolume;
    VolumeId TargetVolume;
    // The folder listed when Paste was clicked, that the worker checks again.
    std::string ConfirmedPath;
    FolderIdentity Confirmed;
    // The list as it was then, to be listed afresh after a file's paste.
    unsigned Listing = 0;
    std::string Listed;
    // A folder pasted into itself or a folder inside it.
    bool IntoItself = false;
    int Shift = 0;
    // What the disk told: the copied file's or folder's name (the one its
    // copy takes); whether a file (for a file) or a folder (for a folder) of
    // that name stands in the target; the files a merge would replace.
    std::string Name;
    bool Taken = false;
    std::vector<std::string> Replacing;
    // The copied folder, found on the source's drive, and what lies in it.
    std::shared_ptr<Folder> Copied;
    CopiedTree Tree;
    // The failures of the looks at the source and at the target.
    std::exception_ptr SourceFailed;
    std::exception_ptr TargetFailed;
    // The files the question is about, as they were when looked at: only
    // those may be replaced, not one saved under their names meanwhile.
    FileSystemService::FileIdentities Agreed;
};

bool Main::MayReplaceFile(const PastePlan& plan)
{
    // Onto itself there is nothing to replace (the look counts that as not
    // taken); the copy says why it cannot.
    if (!plan.Taken)
        return true;
    return m_desktop.MsgBox("A file named \"" + plan.Name + "\" is already in " + ShownFolder(plan.Target)
                                + ". Do you want to replace it with the one you copied?\n\n"
                                + PathIn(plan.Target, plan.Name),
                            MsgButtons::YesNo, "Replace File?")
           == MsgResult::Yes;
}

bool Main::MayMergeFolder(const PastePlan& plan)
{
    if (!plan.Taken)
        return true;
    const auto replaced = static_cast<long long>(plan.Replacing.size());
    return m_desktop.MsgBox("A folder named \"" + plan.Name + "\" is already in " + ShownFolder(plan.Target)
                                + ". Pasting puts the copied folder's contents into it and replaces "
                                + std::to_string(replaced) + (replaced == 1 ? " file" : " files")
                                + " there. Do you want to go on?\n\n" + PathIn(plan.Target, plan.Name),
                            MsgButtons::YesNo, "Merge Folders?")
           == MsgResult::Yes;
}

void Main::PasteFailed(const std::exception& failure)
{
    ShowFailure("Tarnwick couldn't paste there. Here's ther error: ", AsPlatformError(failure), "Couldn't Paste");
}

void Main::PasteBut_MouseUp(int, int shift)
{
    const ClipKind kind = State.ClipItem.Kind;
    std::string source = State.ClipItem.Path;
    const VolumeId sourceVolume = State.ClipItem.Volume;
    const VolumeId targetVolume = m_folderVolume;
    if (kind == ClipKind::None || Busy())
        return;
    if (!source.empty() && source.back() == '\\')
        source.pop_back();
    // No folder is current (the highlight is on a drive that is not ready):
    // there is nowhere to paste.
    if (State.PasteTarget.empty()) {
        m_desktop.Beep();
        return;
    }
    if (!State.FileSys) {
        PasteFailed(PlatformError(91, "Object variable or With block variable not set"));
        return;
    }
    auto plan = std::make_shared<PastePlan>();
    plan->Kind = kind;
    plan->Source = source;
    plan->Target = State.PasteTarget;
    plan->SourceVolume = sourceVolume;
    plan->TargetVolume = targetVolume;
    plan->ConfirmedPath = m_folder ? m_folder->Path() : std::string();
    plan->Confirmed = m_folder ? m_folder->Identity() : FolderIdentity{};
    plan->Listing = m_files.Listings();
    plan->Listed = m_files.Listed();
    // The folder itself or one inside it would take in its own copy without
    // end: whole names are compared, so "C:\AB" is not inside "C:\A".
    plan->IntoItself = kind == ClipKind::Folder && FolderLiesWithin(plan->Target, source, FolderNamesIgnoreCase);
    plan->Shift = shift;
    // The name the copy takes, as the source's path gives it.
    try {
        const WindowsPath parsed = ParseWindowsPath(source);
        plan->Name = parsed.Names.empty() ? std::string() : parsed.Names.back();
    } catch (const std::exception& error) {
        PasteFailed(error);
        return;
    }
    const std::shared_ptr<Folder> listed = m_folder;
    // A second click while the first one's looks are out asks afresh.
    m_calls.Drop(m_pasteLook);
    m_calls.Drop(m_pasteSourceLook);
    // Each end is looked at on its own drive's thread, both at once; the
    // question follows once both have answered.
    auto answers = std::make_shared<int>(2);
    const auto answered = [this, plan, answers](std::exception_ptr) {
        if (--*answers == 0)
            PasteChecked(plan);
    };
    m_pasteSourceLook = m_calls.Ask(
        plan->Source,
        [plan](FileSystemService& service) {
            PastePlan& look = *plan;
            try {
                // The source is where the user saw it, or the paste touches nothing.
                CheckSameVolume(service, look.Source, look.SourceVolume);
                if (look.Kind == ClipKind::File)
                    service.GetFile(look.Source);
                else if (!look.IntoItself)
                    look.Copied = service.GetFolder(look.Source);
            } catch (...) {
                look.SourceFailed = std::current_exception();
            }
        },
        answered);
    m_pasteLook = m_calls.Ask(
        plan->Target,
        [plan, listed](FileSystemService& service) {
            PastePlan& look = *plan;
            try {
                CheckSameVolume(service, look.Target, look.TargetVolume);
                if (listed && !listed->StillThere())
                    throw PlatformError(PathNotFound, ErrorDescription(PathNotFound) + ": " + ShownFolder(look.Target));
                const std::string there = PathIn(look.Target, look.Name);
                if (look.Kind == ClipKind::File) {
                    look.Taken = there != look.Source && service.FileExists(there);
                    if (look.Taken)
                        look.Agreed = service.IdentitiesOf({there});
                } else if (!look.IntoItself) {
                    look.Taken = there != ShownFolder(look.Source) && service.FolderExists(there);
                }
            } catch (...) {
                look.TargetFailed = std::current_exception();
            }
        },
        answered);
}

void Main::PasteChecked(const std::shared_ptr<PastePlan>& plan)
{
    try {
        // The source's failure first, as the paste would meet it first.
        if (plan->SourceFailed)
            std::rethrow_exception(plan->SourceFailed);
        if (plan->TargetFailed)
            std::rethrow_exception(plan->TargetFailed);
    } catch (const std::exception& error) {
        PasteFailed(error);
        return;
    }
    // Another long operation began while the disk was asked: the paste
    // waits for the next click.
    if (Busy())
        return;
    if (plan->Kind != ClipKind::Folder || plan->IntoItself || !plan->Taken || plan->Copied == nullptr) {
        PasteLooked(*plan);
        return;
    }
    // A folder merges into the one of its name: what it holds is read on
    // the source's drive, then what it would replace on the target's.
    m_pasteSourceLook = m_calls.Ask(
        plan->Source,
        [plan](FileSystemService&) {
            try {
                plan->Tree = TreeOf(*plan->Copied);
            } catch (...) {
                plan->SourceFailed = std::current_exception();
            }
        },
        [this, plan](std::exception_ptr) {
            if (plan->SourceFailed) {
                PasteChecked(plan);
                return;
            }
            m_pasteLook = m_calls.Ask(
                plan->Target,
                [plan](FileSystemService& service) {
                    try {
                        FilesReplaced(service, plan->Tree, PathIn(plan->Target, plan->Name), plan->Replacing);
                        plan->Agreed = service.IdentitiesOf(plan->Replacing);
                    } catch (...) {
                        plan->TargetFailed = std::current_exception();
                    }
                    plan->Copied.reset();
                },
                [this, plan](std::exception_ptr) {
                    plan->Copied.reset();
                    if (plan->TargetFailed) {
                        PasteChecked(plan);
                        return;
                    }
                    if (!Busy())
                        PasteLooked(*plan);
                });
        });
}

void Main::PasteLooked(const PastePlan& plan)
{
    const bool folder = plan.Kind == ClipKind::Folder;
    if (!folder) {
        // A file of that name is replaced only when the user says so; for a
        // queued copy the question comes now, not when its turn comes.
        if (!MayReplaceFile(plan))
            return;
        if (plan.Shift != 0) {
            // The copy manager gives the job the folder with one "\" more;
            // the job's engine takes it off again before the file's name.
            QueueCopy(plan.Source, plan.Target);
            return;
        }
    } else {
        if (plan.IntoItself) {
            m_desktop.Beep();
            return;
        }
        if (!MayMergeFolder(plan))
            return;
    }
    // Only what the user agreed to replace is replaced.
    const FileSystemService::FileIdentities agreed = plan.Agreed;
    const std::string source = plan.Source, target = plan.Target;
    const VolumeId sourceVolume = plan.SourceVolume, targetVolume = plan.TargetVolume;
    const std::string confirmedPath = plan.ConfirmedPath;
    const FolderIdentity confirmed = plan.Confirmed;
    const unsigned listing = plan.Listing;
    const std::string listed = plan.Listed;
    m_operations.Start(
        BackgroundTask::Paste, {source, PathIn(target, plan.Name)},
        [=](FileSystemService& service, OperationWatch& watch) {
            service.BindVolume(source, sourceVolume);
            service.BindVolume(target, targetVolume);
            service.BindFolder(confirmedPath, confirmed);
            service.LimitReplacing(agreed);
            if (folder)
                service.CopyFolderWatched(source, target, true, watch);
            else
                service.CopyFileWatched(source, target, true, watch);
        },
        [this, folder, listing, listed] {
            if (folder) {
                RefreshTree();
                return;
            }
            if (!State.CurFolder)
                NoObject();
            // The list afresh, when it still shows what it showed as the
            // paste began; a folder the user went to meanwhile keeps its
            // selection (its watch shows a copy that landed there).
            if (listing == m_files.Listings() && listed == m_files.Listed())
                PopulateFileList(State.CurFolder->Path());
        },
        [this](const std::exception& failure) { PasteFailed(failure); });
}

} // namespace tarnwick
