#pragma once

#include <cstdint>

class QColor;

namespace tarnwick {

// A colour as the program keeps it: 0xRRGGBB for a fixed colour, or one of
// the system colours below, resolved from the desktop's palette when applied.
using Colour = std::uint32_t;

namespace SystemColour {
inline constexpr Colour ButtonFace = 0x8000000F;
inline constexpr Colour ButtonShadow = 0x80000010;
inline constexpr Colour Highlight3D = 0x80000014;
inline constexpr Colour WindowText = 0x80000008;
inline constexpr Colour WindowBackground = 0x80000005;
} // namespace SystemColour

inline constexpr Colour Black = 0x000000;
inline constexpr Colour Blue = 0x0000FF;
inline constexpr Colour White = 0xFFFFFF;
inline constexpr Colour LightRed = 0xFF8080;

constexpr Colour Rgb(int red, int green, int blue)
{
    return (static_cast<Colour>(red) << 16) | (static_cast<Colour>(green) << 8) | static_cast<Colour>(blue);
}

bool IsSystemColour(Colour colour);
// The colour to paint with.
QColor ToQColor(Colour colour);

} // namespace tarnwick
