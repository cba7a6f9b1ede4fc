#include "toolkit/Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tarnwick {

double TwipsPerPixel()
{
    // Read once: the program keeps one scale for its whole life, so a
    // position set in twips always lands on the same pixel.
    static const double perPixel = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        return 1440.0 / (dpi > 0 ? dpi : 96.0);
    }();
    return perPixel;
}

int TwipsToPixels(int twips)
{
    return static_cast<int>(std::lround(twips / TwipsPerPixel()));
}

int PixelsToTwips(int pixels)
{
    return static_cast<int>(std::lround(pixels * TwipsPerPixel()));
}

int ScreenHeightTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? PixelsToTwips(screen->availableGeometry().height()) : 0;
}

} // namespace tarnwick
