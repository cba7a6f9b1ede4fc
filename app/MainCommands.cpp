// The main window's clipboard and file operations: Copy File and Copy
// Folder, the two Deletes and Create (Paste has a file of its own). What
// they read or change on the disk runs off the window's thread: a file's
// Delete and Create on its drive's thread, a folder's Delete as a job (see
// LongOperations) after its checks on the drive's thread; what follows them
// (the listing or the tree afresh, the failure message) comes in their
// answer or completion, in the same order as before.
#include "app/FolderRules.h"
#include "app/Main.h"

#include "common/PlatformError.h"
#include "fs/WindowsPath.h"

namespace tarnwick {

void Main::ShowFailure(const std::string& prefix, const PlatformError& error, const std::string& title)
{
    m_desktop.MsgBox(prefix + error.Text(), MsgButtons::OkOnly, title);
}

void Main::QueueCopy(const std::string& source, const std::string& dest)
{
    CopyMan.CopyJob(source, dest, 0);
    KeepDriveLetters();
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
    } catch (const std::exception& failure) {
        failed(failure);
        return;
    }
    // The folder the question named, on the volume the user saw it on, and
    // not one made again under its name since: checked on its drive's thread.
    const std::string folder = State.FolderPath;
    const VolumeId volume = m_folderVolume;
    const std::shared_ptr<Folder> listed = m_folder;
    // And the worker checks again, on the folder it opens, that it is this one.
    const std::string confirmedPath = m_folder ? m_folder->Path() : std::string();
    const FolderIdentity confirmed = m_folder ? m_folder->Identity() : FolderIdentity{};
    m_calls.Drop(m_deleteLook);
    m_deleteLook = m_calls.Ask(
        folder,
        [folder, volume, listed](FileSystemService& service) {
            CheckSameVolume(service, folder, volume);
            if (listed && !listed->StillThere())
                throw PlatformError(PathNotFound, ErrorDescription(PathNotFound) + ": " + folder);
        },
        [=, this](std::exception_ptr failure) {
            try {
                if (failure)
                    std::rethrow_exception(failure);
                // Another long operation began while the disk was asked.
                if (Busy())
                    return;
                m_operations.Start(
                    BackgroundTask::Delete, {folder},
                    [folder, volume, confirmedPath, confirmed](FileSystemService& service, OperationWatch& watch) {
                        service.BindVolume(folder, volume);
                        service.BindFolder(confirmedPath, confirmed);
                        service.DeleteFolderWatched(folder, true, watch);
                    },
                    [this] { RefreshTree(); }, failed);
            } catch (const std::exception& error) {
                failed(error);
            }
        });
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
