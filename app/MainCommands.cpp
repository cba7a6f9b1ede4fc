// The main window's clipboard and file operations: Copy File and Copy
// Folder, Paste (at once, or queued with a modifier key held), the two
// Deletes and Create. An immediate Paste and a folder's Delete run as jobs
// off the window's thread (see LongOperations); what follows them (the
// listing or the tree afresh, the failure message) comes in their
// completion, in the same order as before.
#include "app/FolderRules.h"
#include "app/Main.h"

#include "common/PlatformError.h"
#include "fs/WindowsPath.h"


namespace tarnwick {

namespace {

[[noreturn]] void NoObject()
{
    throw PlatformError(91, "Object variable or With block variable not set");
}

// A folder's path as the questions name it: without a closing separator,
// except for a drive's root.
std::string ShownFolder(std::string path)
{
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

// The path an item named `name` takes in `folder`.
std::string PathIn(const std::string& folder, const std::string& name)
{
    const std::string shown = ShownFolder(folder);
    return shown + (shown.back() == '\\' ? "" : "\\") + name;
}

// The files below `dest` that have a file of the same relative path below
// `source`: the files a merging folder paste would replace.
void FilesReplaced(FileSystemService& fileSys, const Folder& source, const std::string& dest,
                   std::vector<std::string>& replaced)
{
    for (const auto& file : source.Files())
        if (const std::string there = dest + "\\" + file->Name(); fileSys.FileExists(there))
            replaced.push_back(there);
    for (const auto& folder : source.SubFolders()) {
        const std::string inside = dest + "\\" + folder->Name();
        if (fileSys.FolderExists(inside))
            FilesReplaced(fileSys, *folder, inside, replaced);
    }
}

} // namespace

void Main::ShowFailure(const std::string& prefix, const PlatformError& error, const std::string& title)
{
    m_desktop.MsgBox(prefix + error.Text(), MsgButtons::OkOnly, title);
}

void Main::QueueCopy(const std::string& source, const std::string& dest)
{
    CopyMan.CopyJob(source, dest, 0);
    KeepDriveLetters();
}

bool Main::MayReplaceFile(const std::string& source, const std::string& folder, std::vector<std::string>& replaced)
{
    const std::string name = State.FileSys->GetFile(source)->Name();
    const std::string target = PathIn(folder, name);
    // Onto itself there is nothing to replace; the copy says why it cannot.
    if (target == source || !State.FileSys->FileExists(target))
        return true;
    replaced = {target};
    return m_desktop.MsgBox("A file named \"" + name + "\" is already in " + ShownFolder(folder)
                                + ". Do you want to replace it with the one you copied?\n\n" + target,
                            MsgButtons::YesNo, "Replace File?")
           == MsgResult::Yes;
}

bool Main::MayMergeFolder(const std::string& source, const std::string& folder, std::vector<std::string>& replacing)
{
    const std::shared_ptr<Folder> copied = State.FileSys->GetFolder(source);
    const std::string name = copied->Name();
    const std::string target = PathIn(folder, name);
    if (target == ShownFolder(source) || !State.FileSys->FolderExists(target))
        return true;
    FilesReplaced(*State.FileSys, *copied, target, replacing);
    const auto replaced = static_cast<long long>(replacing.size());
    return m_desktop.MsgBox("A folder named \"" + name + "\" is already in " + ShownFolder(folder)
                                + ". Pasting puts the copied folder's contents into it and replaces "
                                + std::to_string(replaced) + (replaced == 1 ? " file" : " files")
                                + " there. Do you want to go on?\n\n" + target,
                            MsgButtons::YesNo, "Merge Folders?")
           == MsgResult::Yes;
}

void Main::CopyBut_Click()
{
    if (Busy())
        return;
    State.ClipItem = {ClipKind::File, State.SelFilePath, m_files.Volume()};
    KeepDriveLetters();
    PasteBut.SetEnabled(true);
    CopyBut.SetBackColor(SystemColour::Highlight3D);
    FolCopyBut.SetBackColor(SystemColour::ButtonFace);
}

void Main::FolCopyBut_Click()
{
    if (Busy())
        return;
    State.ClipItem = {ClipKind::Folder, State.FolderPath, m_folderVolume};
    KeepDriveLetters();
    PasteBut.SetEnabled(true);
    FolCopyBut.SetBackColor(SystemColour::Highlight3D);
    CopyBut.SetBackColor(SystemColour::ButtonFace);
}

void Main::PasteBut_MouseUp(int, int shift)
{
    const ClipKind kind = State.ClipItem.Kind;
    std::string source = State.ClipItem.Path;
    const VolumeId sourceVolume = State.ClipItem.Volume;
    const VolumeId targetVolume = m_folderVolume;
    if (kind == ClipKind::None || Busy())
        return;
    const auto failed = [this](const std::exception& failure) {
        ShowFailure("Tarnwick couldn't paste there. Here's ther error: ", AsPlatformError(failure), "Couldn't Paste");
    };
    if (!source.empty() && source.back() == '\\')
        source.pop_back();
    // No folder is current (the highlight is on a drive that is not ready):
    // there is nowhere to paste.
    if (State.PasteTarget.empty()) {
        m_desktop.Beep();
        return;
    }
    try {
        if (!State.FileSys)
            NoObject();
        // Both ends are where the user saw them, or the paste touches nothing.
        CheckSameVolume(source, sourceVolume);
        CheckSameVolume(State.PasteTarget, targetVolume);
        if (m_folder && !m_folder->StillThere())
            throw PlatformError(PathNotFound, ErrorDescription(PathNotFound) + ": " + ShownFolder(State.PasteTarget));
        // The worker checks again, on the folder it opens, that it is this one.
        const std::string confirmedPath = m_folder ? m_folder->Path() : std::string();
        const FolderIdentity confirmed = m_folder ? m_folder->Identity() : FolderIdentity{};
        if (kind == ClipKind::File) {
            // A file of that name is replaced only when the user says so;
            // for a queued copy the question comes now, not when its turn comes.
            std::vector<std::string> replaced;
            if (!MayReplaceFile(source, State.PasteTarget, replaced))
                return;
            if (shift != 0) {
                // The copy manager gives the job the folder with one "\" more;
                // the job's engine takes it off again before the file's name.
                QueueCopy(source, State.PasteTarget);
            } else {
                const std::string target = State.PasteTarget;
                const unsigned listing = m_files.Listings();
                const std::string listed = m_files.Listed();
                m_operations.Start(
                    BackgroundTask::Paste, {source, PathIn(target, State.FileSys->GetFile(source)->Name())},
                    [=](FileSystemService& service, OperationWatch& watch) {
                        service.BindVolume(source, sourceVolume);
                        service.BindVolume(target, targetVolume);
                        service.BindFolder(confirmedPath, confirmed);
                        // Only what the user agreed to replace is replaced.
                        service.LimitReplacing(replaced);
                        service.CopyFileWatched(source, target, true, watch);
                    },
                    [this, listing, listed] {
                        if (!State.CurFolder)
                            NoObject();
                        // The list afresh, when it still shows what it showed as
                        // the paste began; a folder the user went to meanwhile
                        // keeps its selection (its watch shows a copy that landed there).
                        if (listing == m_files.Listings() && listed == m_files.Listed())
                            PopulateFileList(State.CurFolder->Path());
                    },
                    failed);
            }
        } else if (kind == ClipKind::Folder) {
            // The folder itself or one inside it would take in its own copy
            // without end: whole names are compared, so "C:\AB" is not inside "C:\A".
            if (FolderLiesWithin(State.PasteTarget, source, FolderNamesIgnoreCase)) {
                m_desktop.Beep();
                return;
            }
            std::vector<std::string> replaced;
            if (!MayMergeFolder(source, State.PasteTarget, replaced))
                return;
            const std::string target = State.PasteTarget;
            m_operations.Start(BackgroundTask::Paste, {source, PathIn(target, State.FileSys->GetFolder(source)->Name())},
                            [=](FileSystemService& service, OperationWatch& watch) {
                                service.BindVolume(source, sourceVolume);
                                service.BindVolume(target, targetVolume);
                                service.BindFolder(confirmedPath, confirmed);
                                service.LimitReplacing(replaced);
                                service.CopyFolderWatched(source, target, true, watch);
                            },
                            [this] { RefreshTree(); }, failed);
        }
    } catch (const std::exception& failure) {
        failed(failure);
    }
}

void Main::DelBut_Click()
{
    if (Busy())
        return;
    const MsgResult answer = m_desktop.MsgBox(
        "Do you really want to delete this file? Remember that this is deleting, not recycling, and the file will be "
        "gone permanantly.\n\n"
            + State.SelFilePath,
        MsgButtons::YesNo, "Really Delete?");
    if (answer != MsgResult::Yes)
        return;
    const auto failed = [this](const std::exception& failure) {
        ShowFailure("The file couldn't be deleted. Here's the error: ", AsPlatformError(failure),
                    "Couldn't Delete File!");
    };
    if (!State.FileSys) {
        failed(PlatformError(91, "Object variable or With block variable not set"));
        return;
    }
    // Deleted on the file's drive's thread, bound to the volume it was listed from.
    const std::string path = State.SelFilePath;
    const VolumeId volume = m_files.Volume();
    m_calls.Ask(
        path,
        [path, volume](FileSystemService& service) {
            service.BindVolume(path, volume);
            service.DeleteFile(path, false);
        },
        [this, failed](std::exception_ptr failure) {
            try {
                if (failure)
                    std::rethrow_exception(failure);
                if (!State.CurFolder)
                    NoObject();
                PopulateFileList(State.CurFolder->Path(), failed);
            } catch (const std::exception& error) {
                failed(error);
            }
        });
}

void Main::FolDelBut_Click()
{
    if (Busy())
        return;
    const MsgResult answer = m_desktop.MsgBox(
        "Do you really want to delete this folder? All it's contents will be lost, including read only files.\n\n"
            + ShownFolder(State.FolderPath),
        MsgButtons::YesNo, "Really Delete?");
    if (answer != MsgResult::Yes)
        return;
    if (!State.FolderPath.empty() && State.FolderPath.back() == '\\')
        State.FolderPath.pop_back();
    const auto failed = [this](const std::exception& failure) {
        ShowFailure("The folder couldn't be fully deleted, but may be half deleted. Here's the error: ",
                    AsPlatformError(failure), "Couldn't Delete!");
    };
    try {
        if (!State.FileSys)
            NoObject();
        // A drive's root is never deleted, however the service would take it.
        if (ParseWindowsPath(State.FolderPath).Names.empty())
            throw PlatformError(InvalidCall, ErrorDescription(InvalidCall) + ": " + State.FolderPath
                                                 + " (a drive's root cannot be deleted)");
        // The folder the question named, on the volume the user saw it on.
        const std::string folder = State.FolderPath;
        const VolumeId volume = m_folderVolume;
        CheckSameVolume(folder, volume);
        // A folder made again under the name since is not the one the question named.
        if (m_folder && !m_folder->StillThere())
            throw PlatformError(PathNotFound, ErrorDescription(PathNotFound) + ": " + folder);
        // And the worker checks again, on the folder it opens, that it is this one.
        const std::string confirmedPath = m_folder ? m_folder->Path() : std::string();
        const FolderIdentity confirmed = m_folder ? m_folder->Identity() : FolderIdentity{};
        m_operations.Start(BackgroundTask::Delete, {folder},
                        [folder, volume, confirmedPath, confirmed](FileSystemService& service, OperationWatch& watch) {
                            service.BindVolume(folder, volume);
                            service.BindFolder(confirmedPath, confirmed);
                            service.DeleteFolderWatched(folder, true, watch);
                        },
                        [this] { RefreshTree(); }, failed);
    } catch (const std::exception& failure) {
        failed(failure);
    }
}

void Main::CreateFol_Click()
{
    if (Busy())
        return;
    const std::string answer =
        m_desktop.InputBox("Please type a name for your folder, which will be made in " + State.FolderPath,
                           "Name for Folder", "New Folder");
    if (answer.empty())
        return;
    const std::string folder = State.FolderPath;
    const auto failed = [this, answer, folder](const std::exception& failure) {
        m_desktop.MsgBox("The folder " + answer + "could not be created in " + folder + ". Here's why: "
                             + AsPlatformError(failure).Text(),
                         MsgButtons::OkOnly, "Couldn't make folder");
    };
    try {
        // One name, made in this folder: nothing that could reach another folder.
        if (!IsNewFolderName(answer))
            throw PlatformError(BadFileName);
        if (!State.FileSys)
            NoObject();
    } catch (const std::exception& failure) {
        failed(failure);
        return;
    }
    // Made on the folder's drive's thread; the tree is rebuilt once it is there.
    const std::string path = folder + "\\" + answer;
    auto made = std::make_shared<bool>(false);
    m_calls.Ask(
        path,
        [path, made](FileSystemService& service) {
            if (service.FolderExists(path))
                return;
            service.CreateFolder(path);
            *made = true;
        },
        [this, made, failed](std::exception_ptr failure) {
            try {
                if (failure)
                    std::rethrow_exception(failure);
                if (*made)
                    RefreshTree();
            } catch (const std::exception& error) {
                failed(error);
            }
        });
}

} // namespace tarnwick
