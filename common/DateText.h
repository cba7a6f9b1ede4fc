#pragma once

#include <chrono>
#include <string>

namespace tarnwick {

// A moment as the user reads dates and times: the locale's short date and
// time form in the local time zone ('11/01/2004 13:05' in en_GB).
std::string GeneralDateText(std::chrono::system_clock::time_point when);

// The same in the locale named `localeName` ("en_US", "de_DE").
std::string GeneralDateText(std::chrono::system_clock::time_point when, const std::string& localeName);

} // namespace tarnwick
