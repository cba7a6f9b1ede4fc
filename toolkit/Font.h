#pragma once

#include <string>

class QFont;

namespace tarnwick {

// A control's font as the program sets it; the name is kept as given even
// when the desktop has no such font and shows a substitute.
struct Font {
    std::string Name;
    double Size = 8.25; // points
    bool Bold = false;

    bool operator==(const Font&) const = default;
};

QFont ToQFont(const Font& font);

} // namespace tarnwick
