/*
 * Turns a Colour into a QColor: a value with its top bit clear is read as 0xRRGGBB, and one with
 * it set is looked up in the application's palette at the time of the call.
 */
#include "toolkit/Colours.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace tarnwick {

bool IsSystemColour(Colour colour)
{
    return (colour & 0x80000000u) != 0;
}

QColor ToQColor(Colour colour)
{
    if (!IsSystemColour(colour))
        return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    const QPalette palette = QApplication::palette();
    switch (colour) {
    case SystemColour::ButtonFace: return palette.color(QPalette::Button);
    case SystemColour::ButtonShadow: return palette.color(QPalette::Dark);
    case SystemColour::Highlight3D: return palette.color(QPalette::Light);
    case SystemColour::WindowText: return palette.color(QPalette::WindowText);
    case SystemColour::WindowBackground: return palette.color(QPalette::Base);
    // Any other system value, such as 0x80000001, gets the window colour.
    default: return palette.color(QPalette::Window);
    }
}

} // namespace tarnwick
