#pragma once

namespace tarnwick {

// Twips (1/1440 inch) are the program's unit for every position and size;
// pixels come from the primary screen's logical DPI (15 twips a pixel at 96 DPI).
double TwipsPerPixel();
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);
// The height of the primary screen's area for windows (without panels), in twips.
int ScreenHeightTwips();

} // namespace tarnwick
