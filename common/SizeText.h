#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// A byte count as text with its unit: '2000 Bytes', '4.9 KB', '1.5 MB', '3GB'.
// Each step above 2048 divides by 1024; the number is rounded to one decimal
// (halves to even) and written in its shortest form with `decimalSeparator`.
std::string SizeText(double bytes, const std::string& decimalSeparator);

// The same, with the user's decimal separator.
std::string SizeText(double bytes);

// The decimal separator of the user's locale ("." or "," ...).
std::string UserDecimalSeparator();

} // namespace tarnwick
