// The order of names against the collator's own, on many random and tricky
// names: plain names take a key of their own, which must never order two
// names otherwise than the collator does.
#include "fs/NameOrder.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tarnwick {
namespace {

// The collator the order follows, compared name by name, ties by bytes.
class Reference {
public:
    // For "C" the reference collates as US English.
    explicit Reference(const char* locale)
        : m_collator(std::string(locale) == "C" ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(locale))
    {
        // Case is ignored, digit runs compare by value ("a2" before "a10"), and punctuation
        // counts.
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_collator.setNumericMode(true);
        m_collator.setIgnorePunctuation(false);
    }
    bool Before(const std::string& a, const std::string& b) const
    {
        const int order = m_collator.compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                             QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
        // Names the collator holds equal are ordered by bytes, so the order is total: "a" and "A"
        // tie when case is ignored, and then "A" (0x41) comes before "a" (0x61).
        return order != 0 ? order < 0 : a < b;
    }

private:
    QCollator m_collator;
};

std::vector<std::string> TrickyNames()
{
    // Names that stress the order: leading zeros, runs of digits longer than any integer type
    // holds, case pairs, accents, control bytes, bytes that are not UTF-8, and spaces and
    // punctuation between letters.
    return {"a2", "a10", "a02", "a002", "A2", "a1b", "a01c", "a0", "a00", "a", "A", "a b", "a  b", "ab", "a-b", "a_b",
            "a.b", "a~b", "0", "00", "007", "7", "9", "10", "100", "099", "1.5", "1.10", "v1.2.9", "v1.2.10", "file9",
            "file10", "File10", "FILE9", ".hidden", ".Hidden", "_x", "~x", "$a", "README", "readme", "Read me",
            "track 2.mp3", "track 10.mp3", "Track 02.mp3", "12345678901234567890", "12345678901234567891",
            "r\xC3\xA9sum\xC3\xA9", "resume", "resumes", "\xC3\xA9t\xC3\xA9", "ete", "Ete", "z\xC3\xA4", "za",
            "a\tb", "a\x7f" "b", "ab\x01", "\xFF\xFE", "\xFE", "x" + std::string(210, '1'), "x" + std::string(209, '9'),
            "caf\xC3\xA9 2", "cafe 10", "CAFE 3", "naive", "na\xC3\xAFve", "a\xCC\x81", "\xC3\xA1"};
}

// Names made of the characters that matter most, some with an accent.
std::vector<std::string> RandomNames(std::size_t count, unsigned seed)
{
    // Names are built from pieces, not single characters, so runs such as "00" and "10" often meet
    // letters and accents.
    static const char* const pieces[] = {"a", "A", "b", "B", "e", "E", "z", "Z", "0", "1", "2", "9", "00", " ",
                                         ".", "_", "-", "~", "(", "'", "\xC3\xA9", "\xC3\x84", "10", "x", "X"};
    std::mt19937 random(seed);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        // Each name has 1 to 10 pieces. A fixed seed makes every run test the same names.
        const int length = 1 + static_cast<int>(random() % 10);
        for (int k = 0; k < length; ++k)
            name += pieces[random() % std::size(pieces)];
        names.push_back(name);
    }
    return names;
}

// Checks that sorted is a permutation of the indices and that OrderViews agrees with Order. No
// neighbouring pair may go against the reference, and Before must be true for each distinct
// neighbouring pair, so the order never ties two different names. A failed ASSERT returns from
// this function only.
void ExpectCollatorOrder(const char* locale, const std::vector<std::string>& names)
{
    SCOPED_TRACE(locale);
    const NameOrder order(locale);
    const Reference reference(locale);
    // Order takes a count and a function from index to name, and returns the indices in sorted
    // order.
    const std::vector<std::size_t> sorted = order.Order(names.size(), [&](std::size_t i) { return names[i]; });
    ASSERT_EQ(sorted.size(), names.size());
    EXPECT_EQ(order.OrderViews(names.size(), [&](std::size_t i) { return std::string_view(names[i]); }), sorted);
    std::vector<bool> seen(names.size());
    for (std::size_t position : sorted) {
        ASSERT_LT(position, names.size());
        ASSERT_FALSE(seen[position]);
        seen[position] = true;
    }
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const std::string& a = names[sorted[i - 1]];
        const std::string& b = names[sorted[i]];
        ASSERT_FALSE(reference.Before(b, a)) << a << " | " << b;
        ASSERT_EQ(order.Before(a, b), a != b) << a << " | " << b;
    }
}

TEST(NameOrderKeys, TrickyAndRandomNamesGoInTheCollatorsOrder)
{
    std::vector<std::string> names = TrickyNames();
    const std::vector<std::string> random = RandomNames(3000, 7);
    names.insert(names.end(), random.begin(), random.end());
    for (const char* locale : {"en_US", "C", "en_GB", "de_DE", "sv_SE", "tr_TR", "da_DK", "cs_CZ"})
        ExpectCollatorOrder(locale, names);
}

TEST(NameOrderKeys, PlainNamesTakeKeysOfTheirOwnOnlyWhereTheLocaleAllows)
{
    const struct {
        const char* locale;
        bool plain;
    } cases[] = {{"en_US", true}, {"C", true}, {"en_GB", true}, {"sv_SE", false}, {"tr_TR", false}, {"da_DK", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // PlainKeys is expected only for en_US, C and en_GB, and not for the Swedish, Turkish and
        // Danish locales.
        EXPECT_EQ(NameOrder(c.locale).PlainKeys(), c.plain);
    }
}

// Enough names to be keyed on several threads and merged.
TEST(NameOrderKeys, AWholeBigFolderGoesInTheCollatorsOrder)
{
    std::vector<std::string> names = RandomNames(40000, 11);
    // 7919 shares no factor with 20000 (2^5 · 5^4), so i*7919 % 20000 gives each number from 0 to
    // 19999 once, scrambled. ".DAT" is used when i is a multiple of 3, so the case of the
    // extension varies.
    for (int i = 0; i < 20000; ++i)
        names.push_back("file_" + std::to_string(i * 7919 % 20000) + (i % 3 ? ".dat" : ".DAT"));
    const std::vector<std::string> tricky = TrickyNames();
    names.insert(names.end(), tricky.begin(), tricky.end());
    ExpectCollatorOrder("en_US", names);
}

} // namespace
} // namespace tarnwick
