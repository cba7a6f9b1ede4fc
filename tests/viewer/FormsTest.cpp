// The pure parts of the viewer: the dump's byte forms, the picture fit and
// the text's decoding and encoding, each as a table of cases.
#include "viewer/PictureFit.h"
#include "viewer/RawDump.h"
#include "viewer/TextFile.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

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
            std::string dump = "x";
            AppendDumpByte(dump, each.byte, form);
            EXPECT_EQ(dump, std::string("x") + expected) << "form " << form;
        }
    }
}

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
        EXPECT_NEAR(fit.Width, each.fitWidth, 1e-6);
        EXPECT_NEAR(fit.Height, each.fitHeight, 1e-6);
        EXPECT_EQ(fit.Stretch, each.stretch);
        EXPECT_EQ(fit.Percent, each.percent);
    }
}

TEST(TextDecoding, LinesBecomeLfAndTheFormatIsRemembered)
{
    using Encoding = TextEncoding;
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        TextFormat format;
        const char* saved = nullptr; // when not the bytes themselves
    } cases[] = {
        {"empty", "", "", {Encoding::Utf8, false, "\r\n"}},
        {"one line, no end", "abc", "abc", {Encoding::Utf8, false, "\r\n"}},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", {Encoding::Utf8, false, "\r\n"}},
        {"LF", "a\nb\n", "a\nb\n", {Encoding::Utf8, false, "\n"}},
        {"CR", "a\rb\rc", "a\nb\nc", {Encoding::Utf8, false, "\r"}},
        {"mixed, mostly LF", "a\r\nb\nc\nd", "a\nb\nc\nd", {Encoding::Utf8, false, "\n"}, "a\nb\nc\nd"},
        {"mixed, mostly CR LF", "a\r\nb\r\nc\rd\n", "a\nb\nc\nd\n", {Encoding::Utf8, false, "\r\n"},
         "a\r\nb\r\nc\r\nd\r\n"},
        {"empty lines", "\n\n\n", "\n\n\n", {Encoding::Utf8, false, "\n"}},
        {"byte order mark", "\xEF\xBB\xBFh\xC3\xA9\r\n", "h\xC3\xA9\n", {Encoding::Utf8, true, "\r\n"}},
        {"Western code page", "caf\xE9 \x80\x81\r\n", "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\n",
         {Encoding::Windows1252, false, "\r\n"}},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF\n", "\xC3\x80\xC2\xAF\n", {Encoding::Windows1252, false, "\n"}},
        {"cut-off UTF-8 is not UTF-8", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A", {Encoding::Windows1252, false, "\r\n"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::string text = each.bytes;
        TextFormat format;
        int lines = 0;
        ASSERT_TRUE(DecodeText(text, format, [&] { return ++lines, true; }));
        EXPECT_EQ(text, each.text);
        EXPECT_EQ(format, each.format);
        // Unchanged text writes back exactly the bytes it came from, except a
        // file that mixed its line ends, which takes the one most lines use.
        EXPECT_EQ(EncodeText(text, format), each.saved ? std::string(each.saved) : each.bytes);
    }
}

TEST(TextDecoding, StopsWhenAskedAfterALine)
{
    std::string text = "one\ntwo\nthree\n";
    TextFormat format;
    int lines = 0;
    EXPECT_FALSE(DecodeText(text, format, [&] { return ++lines < 2; }));
    EXPECT_EQ(lines, 2);
}

TEST(TextEncoding, TextTheCodePageCannotHoldIsWrittenAsUtf8)
{
    TextFormat western{TextEncoding::Windows1252, false, "\r\n"};
    EXPECT_EQ(EncodeText("caf\xC3\xA9 \xE2\x82\xAC\n", western), "caf\xE9 \x80\r\n");
    // A character beyond the code page: every character is kept, as UTF-8.
    EXPECT_EQ(EncodeText("caf\xC3\xA9 \xE2\x98\x83\n", western), "caf\xC3\xA9 \xE2\x98\x83\r\n");
}

} // namespace
} // namespace tarnwick
