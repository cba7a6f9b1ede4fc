#pragma once

#include "fs/FileSystemService.h"
#include "toolkit/Desktop.h"
#include "viewer/ViewerControls.h"
#include "viewer/ViewerJobs.h"

#include <cstdint>
#include <functional>

namespace tarnwick {

// What the viewer's pages share: the window's controls, the desktop (the
// beep, the questions), the viewer's own service, its jobs, and the flag of
// a load under way. The viewer owns it and every page for its life.
struct PageContext {
    ViewerControls& Ui;
    Desktop& Desk;
    ViewerJobs& Jobs;
    std::function<FileSystemService&()> Files;
    // -1 while a load is in progress; 0 once the viewer is closed.
    std::int16_t Loading = 0;
};

} // namespace tarnwick
