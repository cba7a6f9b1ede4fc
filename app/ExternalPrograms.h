#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// Where the program looks for a web browser and a media player at start-up,
// in order of preference, as paths of the file-system service.
const std::vector<std::string>& BrowserPlaces();
const std::vector<std::string>& PlayerPlaces();

} // namespace tarnwick
