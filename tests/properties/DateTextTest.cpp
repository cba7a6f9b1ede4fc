// Dates as the user reads them: the locale's short date and time, local time.
#include "common/DateText.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>

namespace tarnwick {
namespace {

// The moment that the local clock shows as `text` ("2004-01-11T13:05:00").
std::chrono::system_clock::time_point LocalMoment(const char* text)
{
    const QDateTime local = QDateTime::fromString(text, Qt::ISODate);
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

TEST(DateTextTest, ShortDateAndTimeInTheLocaleAskedFor)
{
    struct Case {
        const char* locale;
        const char* moment;
        std::vector<std::string> parts; // in this order in the text
    };
    const Case cases[] = {
        {"en_US", "2004-01-11T13:05:00", {"1/11/04", "1:05", "PM"}},
        {"en_GB", "2004-01-11T13:05:00", {"11/01/2004", "13:05"}},
        {"de_DE", "2004-01-11T09:07:00", {"11.01.04", "09:07"}},
        {"en_US", "1999-12-31T23:59:59", {"12/31/99", "11:59", "PM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.moment);
        const std::string text = GeneralDateText(LocalMoment(c.moment), c.locale);
        std::size_t at = 0;
        for (const std::string& part : c.parts) {
            const std::size_t found = text.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << " in " << text;
            if (found != std::string::npos)
                at = found + part.size();
        }
    }
}

TEST(DateTextTest, TheUsersOwnLocaleIsTheDefault)
{
    // Whatever the machine's locale and time zone, the text is the one the
    // user's own settings give for that local moment.
    const auto moment = LocalMoment("2010-06-15T08:30:00");
    const QDateTime local = QDateTime::fromString("2010-06-15T08:30:00", Qt::ISODate);
    EXPECT_EQ(GeneralDateText(moment), QLocale::system().toString(local, QLocale::ShortFormat).toStdString());
    EXPECT_NE(GeneralDateText(moment).find("30"), std::string::npos);
}

} // namespace
} // namespace tarnwick
