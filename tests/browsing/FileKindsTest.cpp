// The kinds table and the attribute words on their own, without a window:
// the edges of the four-character rule and the attribute cascade.
#include "app/FileKinds.h"

#include "common/PlatformError.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(FileKindsTest, TheLastFourCharactersDecideExactly)
{
    struct Case {
        const char* name;
        bool browser;
        bool player;
        bool run;
        const char* request;
    };
    const Case cases[] = {
        {"RUN.BAT", false, false, true, "TXT "},
        {"x.Com", false, false, true, ""},
        {"bat", false, false, false, ""},      // three characters: no kind at all
        {".bat", false, false, true, "TXT "},  // four characters, the dot included
        {"abat", false, false, false, ""},     // a three-letter extension needs its dot
        {"a.jpeg", false, false, false, "PIC "},
        {"a.peg", false, false, false, ""},
        {"mpeg", false, true, false, "MED "},  // a four-letter one matches without a dot
        {"x.mpeg", false, false, false, ""},
        {"index.HTML", true, false, false, "HTM "},
        {"index.htm", false, true, false, ""},
        {"song.mp3", true, true, false, "MED "},
        {"notes.txt ", false, false, false, ""}, // a trailing blank is part of the name
        {"caf\xC3\xA9.txt", false, false, false, "TXT "},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const FileKind kind = ClassifyFile(each.name, each.browser, each.player);
        EXPECT_EQ(kind.Run, each.run);
        EXPECT_EQ(kind.Request, each.request);
    }
}

TEST(FileKindsTest, EveryPictureTypeThePluginsReadIsAPicture)
{
    const std::pair<const char*, const char*> cases[] = {
        {"photo.png", "PIC "},   {"DRAWING.SVG", "PIC "}, {"p.webp", "PIC "},  {"scan.tif", "PIC "},
        {"scan.tiff", "PIC "},   {"icon.xpm", "PIC "},    {"a.pbm", "PIC "},   {"old.bmp", "PIC "},
        {"x.jpg", "PIC "},       {"notes.txt", "TXT "},   {"data.bin", ""},    {"song.mp3", ""},
        {"png", ""},             {"archive.tar.gz", ""},  {"page.svg.txt", "TXT "},
        {"shot.tga", "PIC "},    {"arrow.CUR", "PIC "},   {"anim.mng", "PIC "},
    };
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ClassifyFile(name, false, false).Request, request);
    }
}

TEST(FileKindsTest, AttributeWordsFollowTheCascade)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, ""},
        {1, "Read-Only "},
        {2, "Hidden "},
        {3, "Hidden Read-Only "},
        {32, "Archive "},
        {39, "Archive System Hidden Read-Only "},
        {16 | 32, "Archive "},            // directory gives no word
        {128 | 64 | 8, ""},               // compressed, shortcut, volume give none
        {255, "Archive System Hidden Read-Only "},
        {-1, ""},                         // below every threshold
        {32767, "Archive System Hidden Read-Only "},
    };
    for (const auto& [value, words] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(AttributeWords(value), words);
    }
    try {
        AttributeWords(65536);
        ADD_FAILURE() << "a value beyond 16 bits did not fail";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), Overflow);
    }
}

} // namespace
} // namespace tarnwick
