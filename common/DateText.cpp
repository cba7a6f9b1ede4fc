/*
 * Formats a system-clock moment as short date-and-time text in local time, in either the system
 * locale or a named one, through one shared helper.
 */
#include "common/DateText.h"

#include "common/PlatformError.h"

#include <QDateTime>
#include <QLocale>

namespace tarnwick {

namespace {

std::string DateTextIn(std::chrono::system_clock::time_point when, const QLocale& locale)
{
    using namespace std::chrono;
    // duration_cast truncates any sub-millisecond part, and Qt turns the count into local time; a
    // result Qt cannot represent is reported as Overflow.
    const qint64 ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    if (!local.isValid())
        throw PlatformError(Overflow);
    return locale.toString(local, QLocale::ShortFormat).toStdString();
}

} // namespace

std::string GeneralDateText(std::chrono::system_clock::time_point when)
{
    return DateTextIn(when, QLocale::system());
}

std::string GeneralDateText(std::chrono::system_clock::time_point when, const std::string& localeName)
{
    return DateTextIn(when, QLocale(QString::fromStdString(localeName)));
}

} // namespace tarnwick
