#include "app/ExternalPrograms.h"

namespace tarnwick {

#ifdef _WIN32
const std::vector<std::string>& BrowserPlaces()
{
    static const std::vector<std::string> places{"C:\\Program Files\\Internet Explorer\\iexplore.exe",
                                                 "C:\\Windows\\System32\\dllcache\\iexplore.exe"};
    return places;
}

const std::vector<std::string>& PlayerPlaces()
{
    static const std::vector<std::string> places{"C:\\Program Files\\Windows Media Player\\wmplayer.exe",
                                                 "C:\\Program Files\\Windows Media Player\\mplayer2.exe"};
    return places;
}
#else
// C: is the root of this machine's file system: the desktop's chosen
// browser, then whatever opens files by their type.
const std::vector<std::string>& BrowserPlaces()
{
    static const std::vector<std::string> places{"C:\\usr\\bin\\x-www-browser", "C:\\usr\\bin\\xdg-open"};
    return places;
}

const std::vector<std::string>& PlayerPlaces()
{
    static const std::vector<std::string> places{"C:\\usr\\bin\\vlc", "C:\\usr\\bin\\xdg-open"};
    return places;
}
#endif

} // namespace tarnwick
