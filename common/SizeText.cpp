/*
 * Formats a byte count as text with at most one decimal, dividing by 1024 while the value stays
 * above 2048, up to gigabytes.
 */
#include "common/SizeText.h"

#include <QLocale>

#include <cfenv>
#include <cmath>

namespace tarnwick {

std::string SizeText(double bytes, const std::string& decimalSeparator)
{
    const char* unit = " Bytes";
    // Units switch only above 2048, so 2048 stays "2048 Bytes" while 3072 becomes "3 KB".
    if (bytes > 2048) {
        bytes /= 1024;
        unit = " KB";
        if (bytes > 2048) {
            bytes /= 1024;
            unit = " MB";
            if (bytes > 2048) {
                bytes /= 1024;
                unit = "GB";
            }
        }
    }
    // std::nearbyint rounds halves to even under the default rounding mode.
    const double tenths = std::nearbyint(bytes * 10);
    const double whole = std::floor(tenths / 10);
    // Example: 2500 bytes is 2.441 KB, which rounds to 24 tenths, giving whole 2 and decimal 4, so
    // "2.4 KB" with a dot separator.
    const int decimal = static_cast<int>(tenths - whole * 10);
    std::string text = std::to_string(static_cast<long long>(whole));
    if (decimal != 0)
        text += decimalSeparator + std::to_string(decimal);
    return text + unit;
}

std::string SizeText(double bytes)
{
    return SizeText(bytes, UserDecimalSeparator());
}

std::string UserDecimalSeparator()
{
    return QLocale::system().decimalPoint().toStdString();
}

} // namespace tarnwick
