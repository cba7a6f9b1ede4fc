/*
 * Checks how SizeText writes a byte count. It moves to the next unit only once the count passes
 * 2048 of the current unit, and rounds to one decimal with ties going to even. It uses the decimal
 * separator it is given, or the user's own when none is passed.
 */
#include "common/SizeText.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(SizeText, UnitsRoundingAndSeparator)
{
    const struct {
        double bytes;
        const char* dot;
        const char* comma;
    } cases[] = {
        {0, "0 Bytes", "0 Bytes"},
        {12, "12 Bytes", "12 Bytes"},
        {2000, "2000 Bytes", "2000 Bytes"},
        {2048, "2048 Bytes", "2048 Bytes"},
        {2049, "2 KB", "2 KB"},
        {5000, "4.9 KB", "4,9 KB"},
        {1536 * 2, "3 KB", "3 KB"},
        {2048.0 * 1024, "2048 KB", "2048 KB"},
        {1.5 * 1024 * 1024 * 2, "3 MB", "3 MB"},
        {2049.0 * 1024 * 1024, "2GB", "2GB"},           // 2049 MB is above 2048 MB
        {3.0 * 1024 * 1024 * 1024, "3GB", "3GB"},
        {5000.0 * 1024 * 1024 * 1024, "5000GB", "5000GB"},
        {2560.25 * 1024, "2.5 MB", "2,5 MB"},
        {1024.0 * 2304 + 256, "2.3 MB", "2,3 MB"},      // 2.2502 MB: just above the half
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // For example, 5000 bytes is 4.8828 KB, so it shows as 4.9 with the separator given, while
        // a whole tenth such as 3072 bytes drops its decimal and shows as 3 KB.
        EXPECT_EQ(SizeText(c.bytes, "."), c.dot);
        EXPECT_EQ(SizeText(c.bytes, ","), c.comma);
    }
}

TEST(SizeText, HalvesRoundToEven)
{
    // These sizes are exact binary fractions: their tenths are true halves.
    EXPECT_EQ(SizeText(4.25 * 1024, "."), "4.2 KB");
    // 4.75 lies exactly between 4.7 and 4.8 and goes to the even 8, while 4.25 goes down to 4.2.
    EXPECT_EQ(SizeText(4.75 * 1024, "."), "4.8 KB");
    EXPECT_EQ(SizeText(2.25 * 1024 * 1024, "."), "2.2 MB");
    EXPECT_EQ(SizeText(2.75 * 1024 * 1024 * 1024, "."), "2.8GB");
}

TEST(SizeText, UsesTheUsersSeparatorByDefault)
{
    EXPECT_EQ(SizeText(5000), "4" + UserDecimalSeparator() + "9 KB");
}

} // namespace
} // namespace tarnwick
