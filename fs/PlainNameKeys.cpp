/*
 * Builds cheap sort keys for printable-ASCII names whose byte order matches the collator. For
 * ranks each printable character by the collator's order of single characters and requires that no
 * other character ranks inside the digits' block. It then keys a fixed list of tricky names and
 * keeps the keys only if bytewise comparison agrees in sign with the collator on every pair,
 * returning null on any mismatch. Append writes one rank byte per character, and a number marker,
 * a length byte and the digits without leading zeros for each run of digits.
 */
#include "fs/PlainNameKeys.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnwick {

namespace {

// The printable ASCII range, space to tilde; For ranks only these, and Append refuses any other
// byte.
constexpr char FirstPlain = 0x20;
constexpr char LastPlain = 0x7e;
// Longer runs of digits are left to the collator, which splits them.
constexpr std::size_t LongestNumber = 200;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reduces any negative or positive result to -1, 0 or 1, so the collator's and memcmp's answers
// can be compared with !=.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Names whose order the keys must give as the collator gives it: numbers with
// and without leading zeros, case, punctuation, spaces and prefixes.
std::vector<std::string> CheckedNames()
{
    std::vector<std::string> names = {
        "a2", "a10", "a02", "a1b", "a01c", "a0", "a00", "a", "A", "a b", "ab", "a-b", "a_b", "a.b", "a~b", "a b c",
        "0", "00", "007", "7", "9", "10", "100", "99a", "1.5", "1.10", "v1.2.9", "v1.2.10", "x0y", "x00y", "file9",
        "file10", "File10", ".hidden", "_x", "~x", "$a", "a$", "README", "readme", "Read me", "z 1", "z1", "z01",
        "track 2.mp3", "track 10.mp3", "B2.txt", "b10.txt", "c.txt", "ch", "cz", "aa", "az", "ll", "lz", "ij", "iz",
        "dz", "ng", "nz", "ss", "st", "th", "tz", "ae", "af", "oe", "of", "ue", "uf", "I", "i", "w", "v", "vw", "wv",
        "12345678901234567890", "12345678901234567891", "9999999999", "10000000000",
    };
    for (char c = FirstPlain; c <= LastPlain; ++c) {
        names.emplace_back(1, c);
        names.push_back(std::string("x") + c + "y");
        names.push_back(std::string("1") + c + "2");
    }
    return names;
}

// Byte order of two keys as -1, 0 or 1: the common prefix by memcmp, which compares unsigned bytes
// so a length byte above 127 still sorts high, then the shorter key first.
int KeyOrder(const std::string& a, const std::string& b)
{
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return order != 0 ? Sign(order) : Sign(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

} // namespace

std::unique_ptr<PlainNameKeys> PlainNameKeys::For(const QCollator& collator)
{
    std::unique_ptr<PlainNameKeys> keys(new PlainNameKeys);
    // Each character's rank, as the collator orders them one by one.
    std::vector<char> plain;
    for (char c = FirstPlain; c <= LastPlain; ++c)
        plain.push_back(c);
    const auto order = [&](char a, char b) { return collator.compare(QString(QChar(a)), QString(QChar(b))); };
    // Characters the collator counts equal (such as 'a' and 'A' under a collator that ignores
    // case) end up side by side here and share one rank in the loop below.
    std::stable_sort(plain.begin(), plain.end(), [&](char a, char b) { return order(a, b) < 0; });
    int rank = 1;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Ranks start at 1 and rise only where neighbours differ, so 0 stays free for characters
        // that are not plain.
        if (i > 0 && order(plain[i - 1], plain[i]) != 0)
            ++rank;
        if (rank > 250)
            return nullptr;
        keys->m_rank[static_cast<unsigned char>(plain[i])] = static_cast<std::uint8_t>(rank);
    }
    // Numbers stand where the digits stand, which must follow each other.
    keys->m_number = keys->m_rank['0'];
    for (char c = FirstPlain; c <= LastPlain; ++c) {
        const std::uint8_t r = keys->m_rank[static_cast<unsigned char>(c)];
        if (!IsDigit(c) && r >= keys->m_rank['0'] && r <= keys->m_rank['9'])
            return nullptr;
    }

    // The keys must order every pair of the checked names as the collator does.
    const std::vector<std::string> names = CheckedNames();
    std::vector<QString> shown;
    std::vector<std::string> made(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        shown.push_back(QString::fromLatin1(names[i].data(), static_cast<qsizetype>(names[i].size())));
        if (!keys->Append(names[i], made[i]))
            return nullptr;
    }
    // Every pair once (j > i): the sign of the collator's comparison must equal the keys' byte
    // order.
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (Sign(collator.compare(shown[i], shown[j])) != KeyOrder(made[i], made[j]))
                return nullptr;
        }
    }
    return keys;
}

bool PlainNameKeys::Append(std::string_view name, std::string& key) const
{
    // Remembered so that a failure can cut `key` back to what the caller passed in.
    const std::size_t start = key.size();
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        // Bytes of 0x80 and above fall outside this range whether char is signed or unsigned, so
        // m_rank is only read below 128.
        if (c < FirstPlain || c > LastPlain) {
            key.resize(start);
            return false;
        }
        if (!IsDigit(c)) {
            key += static_cast<char>(m_rank[static_cast<unsigned char>(c)]);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && IsDigit(name[end]))
            ++end;
        // Leading zeros are skipped, so "a007" and "a7" give the same digits.
        std::size_t first = i;
        while (first < end && name[first] == '0')
            ++first;
        if (end - first > LongestNumber) {
            key.resize(start);
            return false;
        }
        // E.g. "a10" becomes rank('a'), marker, 3, '1', '0' and "a2" becomes rank('a'), marker, 2,
        // '2'; the length byte 2 < 3 puts "a2" first. Numbers of equal length compare digit by
        // digit, since '0'..'9' are in byte order. The +1 gives an all-zero run like "00" a length
        // byte of 1.
        key += static_cast<char>(m_number);
        key += static_cast<char>(end - first + 1);
        key.append(name.substr(first, end - first));
        i = end;
    }
    return true;
}

} // namespace tarnwick
