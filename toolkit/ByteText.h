#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tarnwick {

// Names on disk are bytes; most are UTF-8, but not all. These two turn such
// bytes into text to show and edit and back again without losing a byte:
// each byte that is not part of valid UTF-8 is shown as the private-use
// character U+F700 + byte (U+F780 to U+F7FF) and turns back into that byte.
// A valid character of that range is itself shown byte by byte, so every
// text the first gives maps back to exactly the bytes it came from.
QString TextFromBytes(std::string_view bytes);
std::string BytesFromText(const QString& text);

} // namespace tarnwick
