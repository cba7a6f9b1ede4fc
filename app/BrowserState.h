#pragma once

#include "app/Requests.h"
#include "fs/FileSystemService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {

// What the main window remembers between events, for the life of the program.
struct BrowserState {
    std::unique_ptr<FileSystemService> FileSys; // none when the service could not be created
    std::shared_ptr<Folder> CurFolder;          // the folder last opened
    std::shared_ptr<File> SelFile;              // the file of the list item last clicked
    std::string SelFilePath;                    // key (full path) of the list item last clicked
    std::string FolderPath;                     // path of the node last expanded, ending in "\"
    std::string PasteTarget;                    // the folder Paste copies into
    ClipboardItem ClipItem;                     // what Copy File or Copy Folder remembered
    ViewRequest View;                           // what View does for the file last clicked
    bool BrowserFound = false;
    std::string BrowserPath;
    bool PlayerFound = false;
    std::string PlayerPath;
    std::int32_t LastNodeIndex = 0;
    std::int32_t LastItemIndex = 0;
    // 1 after a click that selected a node or item; the next click on it renames.
    std::int16_t EditArmed = 0;
};

} // namespace tarnwick
