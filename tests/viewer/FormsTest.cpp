// The pure parts of the viewer: the dump's byte forms, the picture fit and
// the text's decoding and encoding, each as a table of cases.
#include "viewer/PictureFit.h"
#include "viewer/RawDump.h"
#include "viewer/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick {
namespace {

// Marks a line of the new text that has no partner in the old one, as MatchLines returns it.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Hex is upper case and unpadded, and each number form ends in a space. The text form keeps tab,
// LF and CR, writes "\x7F" for the other control bytes and for 127 to 159 and 255, and writes 160
// to 254 as the UTF-8 of the same code point. The unknown form 7 must behave as the text form.
TEST(DumpForms, EachFormWritesBytesAsDocumented)
{
    const struct {
        std::uint8_t byte;
        const char* hex;
        const char* decimal;
        const char* text;
    } cases[] = {
        {0, "0 ", "0 ", "\x7F"},        {9, "9 ", "9 ", "\t"},          {10, "A ", "10 ", "\n"},
        {13, "D ", "13 ", "\r"},        {31, "1F ", "31 ", "\x7F"},     {32, "20 ", "32 ", " "},
        {65, "41 ", "65 ", "A"},        {126, "7E ", "126 ", "~"},      {127, "7F ", "127 ", "\x7F"},
        {128, "80 ", "128 ", "\x7F"},   {159, "9F ", "159 ", "\x7F"},   {160, "A0 ", "160 ", "\u00A0"},
        {169, "A9 ", "169 ", "\u00A9"}, {233, "E9 ", "233 ", "\u00E9"}, {254, "FE ", "254 ", "\u00FE"},
        {255, "FF ", "255 ", "\x7F"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.byte));
        const std::pair<std::int16_t, const char*> forms[] = {{HexForm, each.hex}, {DecimalForm, each.decimal},
                                                              {TextForm, each.text}, {7, each.text}};
        for (const auto& [form, expected] : forms) {
            // The dump starts as "x" so the check proves the byte is appended and not written over
            // the dump.
            std::string dump = "x";
            AppendDumpByte(dump, each.byte, form);
            EXPECT_EQ(dump, std::string("x") + expected) << "form " << form;
        }
    }
}

// Worked cases in an area of 7000 x 6000: 20000 x 3000 is scaled by 7000/20000 = 0.35 to 7000 x
// 1050. 30000 x 12000 is first scaled to a height of 6000, giving 15000 x 6000, then to a width of
// 7000, giving 7000 x 2800 and 23.3% shown as "23%". Pictures with both sides under 300 are
// enlarged four times, so 285 x 15 becomes 1140 x 60.
TEST(PictureFitting, ShrinksToTheAreaOrEnlargesTinyPictures)
{
    const struct {
        double width, height, areaWidth, areaHeight;
        double fitWidth, fitHeight;
        bool stretch;
        const char* percent;
    } cases[] = {
        {4000, 3000, 7000, 6000, 4000, 3000, false, "100%"},  // fits
        {7000, 6000, 7000, 6000, 7000, 6000, false, "100%"},  // exactly the area
        {20000, 3000, 7000, 6000, 7000, 1050, true, "35%"},   // too wide
        {10000, 20000, 7000, 6000, 3000, 6000, true, "30%"},  // too tall
        {30000, 12000, 7000, 6000, 7000, 2800, true, "23%"},  // both: height first, then width
        {240, 240, 7000, 6000, 960, 960, true, "400%"},       // an icon
        {300, 120, 7000, 6000, 300, 120, false, "100%"},      // one side not under 300
        {285, 15, 7000, 6000, 1140, 60, true, "400%"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::to_string(each.width) + " x " + std::to_string(each.height));
        const PictureFit fit = FitPicture(each.width, each.height, each.areaWidth, each.areaHeight);
        // The tolerance allows for the division in the scaling while still catching a wrong twip.
        EXPECT_NEAR(fit.Width, each.fitWidth, 1e-6);
        EXPECT_NEAR(fit.Height, each.fitHeight, 1e-6);
        EXPECT_EQ(fit.Stretch, each.stretch);
        EXPECT_EQ(fit.Percent, each.percent);
    }
}

// Ends holds one entry per line plus a final None for whatever follows the last end. Common is the
// most frequent end, CrLf when there is none, and Lf when one LF ties with one CR. Text that is
// not valid UTF-8 and has no byte order mark is read as Windows-1252. After a UTF-8 mark, or in
// UTF-16, a byte or unit that cannot be decoded becomes an escape character, so EncodeText gives
// back the same bytes.
TEST(TextDecoding, LinesBecomeLfEachRememberingItsOwnEnd)
{
    using Encoding = TextEncoding;
    using End = LineEnd;
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        Encoding encoding;
        bool byteOrderMark;
        std::vector<End> ends;
        End common;
    } cases[] = {
        {"empty", "", "", Encoding::Utf8, false, {End::None}, End::CrLf},
        {"one line, no end", "abc", "abc", Encoding::Utf8, false, {End::None}, End::CrLf},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", Encoding::Utf8, false, {End::CrLf, End::CrLf, End::None}, End::CrLf},
        {"LF", "a\nb\n", "a\nb\n", Encoding::Utf8, false, {End::Lf, End::Lf, End::None}, End::Lf},
        {"CR", "a\rb\rc", "a\nb\nc", Encoding::Utf8, false, {End::Cr, End::Cr, End::None}, End::Cr},
        {"mixed, mostly LF", "a\r\nb\nc\nd", "a\nb\nc\nd", Encoding::Utf8, false,
         {End::CrLf, End::Lf, End::Lf, End::None}, End::Lf},
        {"LF then CR", "a\nb\r", "a\nb\n", Encoding::Utf8, false, {End::Lf, End::Cr, End::None}, End::Lf},
        {"CR then LF, not CR LF", "a\r\n\rb\n\r", "a\n\nb\n\n", Encoding::Utf8, false,
         {End::CrLf, End::Cr, End::Lf, End::Cr, End::None}, End::Cr},
        {"empty lines", "\n\n\n", "\n\n\n", Encoding::Utf8, false, {End::Lf, End::Lf, End::Lf, End::None}, End::Lf},
        {"byte order mark", "\xEF\xBB\xBFh\xC3\xA9\r\n", "h\xC3\xA9\n", Encoding::Utf8, true,
         {End::CrLf, End::None}, End::CrLf},
        {"byte order mark, a byte not UTF-8", "\xEF\xBB\xBF\xE9t\xC3\xA9", "\xF4\x8F\xBB\xA9t\xC3\xA9", Encoding::Utf8,
         true, {End::None}, End::CrLf},
        {"Western code page", "caf\xE9 \x80\x81\r\n", "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\n", Encoding::Windows1252,
         false, {End::CrLf, End::None}, End::CrLf},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF\n", "\xC3\x80\xC2\xAF\n", Encoding::Windows1252, false,
         {End::Lf, End::None}, End::Lf},
        {"cut-off UTF-8 is not UTF-8", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A", Encoding::Windows1252, false,
         {End::None}, End::CrLf},
        {"UTF-16 little-endian", std::string("\xFF\xFEh\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE", 14), "h\xC3\xA9\n\xF0\x9F\x98\x80",
         Encoding::Utf16LE, true, {End::CrLf, End::None}, End::CrLf},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0h\0\r\0i", 8), "h\ni", Encoding::Utf16BE, true,
         {End::Cr, End::None}, End::Cr},
        {"UTF-16, a lone surrogate and an odd byte", std::string("\xFF\xFE\x00\xD8x\0!", 7),
         "\xF4\x8E\xA0\x80x\xF4\x8F\xB8\xA1", Encoding::Utf16LE, true, {End::None}, End::CrLf},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::string text = each.bytes;
        TextFormat format;
        int lines = 0;
        // The callback runs once per line, and returning true lets the decoding go on.
        ASSERT_TRUE(DecodeText(text, format, [&] { return ++lines, true; }));
        EXPECT_EQ(text, each.text);
        EXPECT_EQ(format.Encoding, each.encoding);
        EXPECT_EQ(format.ByteOrderMark, each.byteOrderMark);
        EXPECT_EQ(format.Ends, each.ends);
        EXPECT_EQ(format.Common, each.common);
        // One hash per line, the unended last line included, so an edit can be matched line by
        // line later.
        EXPECT_EQ(format.Hashes.size(), each.ends.size());
        EXPECT_TRUE(SameLines(text, format));
        // Unchanged text writes back exactly the bytes it came from.
        std::string bytes;
        ASSERT_TRUE(EncodeText(text, format, bytes));
        EXPECT_EQ(bytes, each.bytes);
    }
}

// With no mark, the start of the file decides. A NUL after every ASCII byte means UTF-16, and an
// odd last byte is kept as an escape. NUL-ended names, a hole after a short line and a lone "a\0"
// stay UTF-8.
TEST(TextDecoding, Utf16WithoutAMarkIsToldFromItsStart)
{
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    } cases[] = {
        {"little-endian", std::string("h\0i\0\r\0\n\0\xE9\0", 10), TextEncoding::Utf16LE, "hi\n\xC3\xA9"},
        {"big-endian, an odd last byte", std::string("\0h\0i\0\n\x01\x42!", 9), TextEncoding::Utf16BE,
         "hi\n\xC5\x82\xF4\x8F\xB8\xA1"},
        {"names ended by NUL", std::string("./a\0./b\0", 8), TextEncoding::Utf8, std::string("./a\0./b\0", 8)},
        {"a short line before a hole", "ok\n" + std::string(4096, '\0'), TextEncoding::Utf8,
         "ok\n" + std::string(4096, '\0')},
        {"one character", std::string("a\0", 2), TextEncoding::Utf8, std::string("a\0", 2)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::string text = each.bytes;
        TextFormat format;
        ASSERT_TRUE(DecodeText(text, format, [] { return true; }));
        EXPECT_EQ(format.Encoding, each.encoding);
        EXPECT_FALSE(format.ByteOrderMark);
        EXPECT_EQ(text, each.text);
        std::string bytes;
        ASSERT_TRUE(EncodeText(text, format, bytes));
        EXPECT_EQ(bytes, each.bytes);
    }
}

TEST(TextDecoding, StopsWhenAskedAfterALine)
{
    std::string text = "one\ntwo\nthree\n";
    TextFormat format;
    int lines = 0;
    // The callback returns false on its second call, so DecodeText gives up after the second line
    // and reports false.
    EXPECT_FALSE(DecodeText(text, format, [&] { return ++lines < 2; }));
    EXPECT_EQ(lines, 2);
}

TEST(TextDecoding, AFileHoldingEscapeCharactersOfItsOwnIsReadAsWestern)
{
    // U+10FE41 in the file itself beside an invalid byte: the escape for the
    // byte 'A' could not be told from it, so the file is read byte by byte.
    const std::string bytes = "\xEF\xBB\xBF\xF4\x8F\xB9\x81 \xFF";
    std::string text = bytes;
    TextFormat format;
    ASSERT_TRUE(DecodeText(text, format, [] { return true; }));
    EXPECT_EQ(format.Encoding, TextEncoding::Windows1252);
    std::string saved;
    ASSERT_TRUE(EncodeText(text, format, saved));
    EXPECT_EQ(saved, bytes);
}

// A kept line writes its own end, and an edited line takes the end of the line it replaces. An
// added line takes the end of the line above it, as "new" after "a\r\n" does. At the top it takes
// the end of the line below, as "first" before "a\r" does. The saved format, passed back in, makes
// a second encoding byte for byte the same.
TEST(TextEncoding, EditedLinesTakeTheEndOfTheLineTheyReplaceOthersKeepTheirOwn)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string edited;
        std::string saved;
    } cases[] = {
        {"a changed line in a mixed file", "a\nb\r\nc\rd\n", "a\nB\nc\nd\n", "a\nB\r\nc\rd\n"},
        {"a line added after a CR LF", "a\r\nb\nc", "a\nnew\nb\nc", "a\r\nnew\r\nb\nc"},
        {"a line removed", "a\r\nb\nc\rd", "a\nc\nd", "a\r\nc\rd"},
        {"lines added at both ends", "a\rb\n", "first\na\nb\nlast", "first\ra\rb\nlast"},
        {"a final end added", "a\r\nb", "a\nb\n", "a\r\nb\r\n"},
        {"the final end removed", "a\nb\r\n", "a\nb", "a\nb"},
        {"a line split", "one two\r\nx\n", "one\ntwo\nx\n", "one\r\ntwo\r\nx\n"},
        {"edits far apart", "1\n2\r\n3\n4\r\n5\n6\r\n7\n", "1\nnew\n2\n3\n4\n5 changed\n6\n7\n",
         "1\nnew\n2\r\n3\n4\r\n5 changed\n6\r\n7\n"},
        {"every line new", "a\r\nb\r\n", "x\ny\nz", "x\r\ny\r\nz"},
        {"Western kept Western", "caf\xE9\r\nna\xEFve\n", "caf\xC3\xA9!\nna\xC3\xAFve\n", "caf\xE9!\r\nna\xEFve\n"},
        {"bytes not UTF-8 kept beside an edit", "\xEF\xBB\xBF\xFF\xFE bad\nok\n", "\xF4\x8F\xBB\xBF\xF4\x8F\xBB\xBE bad\nOK\n",
         "\xEF\xBB\xBF\xFF\xFE bad\nOK\n"},
        {"UTF-16 kept UTF-16", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), "\xC5\x82\n",
         std::string("\xFF\xFE\x42\x01\r\0\n\0", 8)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::string text = each.bytes;
        TextFormat format;
        ASSERT_TRUE(DecodeText(text, format, [] { return true; }));
        std::string bytes;
        TextFormat saved;
        // The fourth argument receives the format of the bytes just written, which the second
        // encoding below relies on.
        ASSERT_TRUE(EncodeText(each.edited, format, bytes, &saved));
        EXPECT_EQ(bytes, each.saved);
        // Saved again unchanged, the same bytes.
        std::string again;
        ASSERT_TRUE(EncodeText(each.edited, saved, again));
        EXPECT_EQ(again, each.saved);
    }
}

// In Windows-1252 the euro sign is written as the single byte 0x80 and LF as the file's CrLf. A
// character with no byte in the code page makes EncodeText return false.
TEST(TextEncoding, TextTheCodePageCannotHoldIsRefused)
{
    std::string text = "caf\xE9\r\n";
    TextFormat western;
    ASSERT_TRUE(DecodeText(text, western, [] { return true; }));
    ASSERT_EQ(western.Encoding, TextEncoding::Windows1252);
    std::string bytes;
    EXPECT_TRUE(EncodeText("caf\xC3\xA9 \xE2\x82\xAC\n", western, bytes));
    EXPECT_EQ(bytes, "caf\xE9 \x80\r\n");
    // A character beyond the code page: the caller must choose UTF-8.
    EXPECT_FALSE(EncodeText("caf\xC3\xA9 \xC5\x82\n", western, bytes));
}

// MatchLines gives, for each line of after, the index of its equal line in before, or npos. In
// "moved line" only the longest run 2, 3, 4 is matched, so the 1 moved to the end gets npos.
TEST(LineMatching, FindsTheLongestCommonRunOfLines)
{
    const struct {
        const char* name;
        std::vector<std::uint32_t> before, after;
        std::vector<std::size_t> match;
    } cases[] = {
        {"same", {1, 2, 3}, {1, 2, 3}, {0, 1, 2}},
        {"one inserted", {1, 2, 3}, {1, 9, 2, 3}, {0, npos, 1, 2}},
        {"one removed", {1, 2, 3}, {1, 3}, {0, 2}},
        {"two places", {1, 2, 3, 4, 5}, {7, 1, 2, 4, 5, 8}, {npos, 0, 1, 3, 4, npos}},
        {"all new", {1, 2}, {3, 4, 5}, {npos, npos, npos}},
        {"moved line", {1, 2, 3, 4}, {2, 3, 4, 1}, {1, 2, 3, npos}},
        {"empty before", {}, {1}, {npos}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(MatchLines(each.before, each.after), each.match);
    }

    // Too many edits between the common head and tail: the lines there are
    // left to be paired by position rather than diffed at length.
    std::vector<std::uint32_t> before(30000), after(30000);
    // Every third line differs, so the common head and tail are one line each and 10,000 edits lie
    // between them.
    for (std::uint32_t i = 0; i < 30000; ++i) {
        before[i] = i;
        after[i] = i % 3 == 1 ? 100000 + i : i;
    }
    const std::vector<std::size_t> match = MatchLines(before, after);
    EXPECT_EQ(match[0], 0u);
    EXPECT_EQ(match[29999], 29999u);
    EXPECT_EQ(match[3], npos);
}

// Sizes up to 5125 need one value. Above 20480, Max is size / 1024 - 5 while that fits in 32767.
// 33559551 / 1024 = 32772 gives 32767, while 33559552 = 32773 * 1024 would give 32768 and must be
// scaled.
TEST(RawBarScaling, EveryByteIsInSomeWindowAndTheBarFitsSixteenBits)
{
    const std::uint64_t sizes[] = {0,        1,         5125,         5126,          7174,        7175,
                                   10000,    20480,     20481,        100000,        33559551,    33559552,
                                   40 << 20, 200000000, (1ULL << 30) - 1, (1ULL << 31) - 1};
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        const RawBarScale scale = ScaleRawBar(size);
        ASSERT_GE(scale.Max, 1);
        if (size <= 5125) {
            EXPECT_EQ(scale.Max, 1);
            continue;
        }
        EXPECT_EQ(scale.StartOf(1), 0) << "the top is the first window";
        // Each window begins within the one before (the first holds 5125
        // bytes, the others Groups() groups of 1025), and the last reaches the end.
        std::uint64_t reached = 5125;
        for (std::int32_t value = 2; value <= scale.Max; ++value) {
            // StartOf counts in units of 1024 bytes, while a group holds 1025, so windows can
            // overlap but never leave a gap.
            const std::uint64_t start = static_cast<std::uint64_t>(scale.StartOf(value)) * 1024;
            ASSERT_LE(start, reached) << "value " << value;
            reached = std::max<std::uint64_t>(reached, start + static_cast<std::uint64_t>(scale.Groups()) * 1025);
        }
        EXPECT_GE(reached, size);
        if (size > 20480 && size / 1024 - 5 <= 32767) {
            EXPECT_EQ(scale.Max, static_cast<std::int64_t>(size / 1024 - 5)) << "as the dump has always had it";
            EXPECT_EQ(scale.Groups(), 6);
        }
    }
}

} // namespace
} // namespace tarnwick
