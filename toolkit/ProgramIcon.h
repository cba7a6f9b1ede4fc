#pragma once

#include "toolkit/Picture.h"

namespace tarnwick {

// The program's own icon, two panes side by side, drawn at `pixels` square;
// the same design as the installed tarnwick.svg.
Picture ProgramIcon(int pixels = 64);

// The About box's picture: the icon on black, 70 x 100 pixels.
Picture AboutPicture();

} // namespace tarnwick
