// UTF-16 texts whatever units they hold: a character beyond the first plane
// (one of the escape characters among them), a lone surrogate or an odd last
// byte, with a byte order mark or without, either byte order, read whole or
// shown from a map. An edit of a later line writes that line in UTF-16 and
// leaves every other byte of the file as it was.
#include "tests/viewer/BigTextFixture.h"

#include "tests/support/WidgetEvents.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using test::Differs;
using test::Mapped;
using test::Piece;
using test::WritePieces;

// The bytes of UTF-16 units in one byte order.
std::string Units(const std::u16string& units, bool big)
{
    std::string bytes;
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

class Utf16EditTest : public test::BigTextFixture {};

TEST_F(Utf16EditTest, AnEditOfALaterLineWritesItInUtf16AndNothingElseChanges)
{
    // U+10FE41 (an escape character of the file's own) and U+1F600, each as a pair.
    const std::u16string head = u"head \xDBFF\xDE41 \xD83D\xDE00";
    const std::u16string edited = u"new \x0142 \xD83D\xDE00";
    const struct {
        const char* name;
        std::u16string second; // the line with the unit that is no character
        std::string last;      // an odd byte after the last unit
    } kinds[] = {
        {"a lone high surrogate", u"lone \xD800x", ""},
        {"a lone low surrogate", u"lone \xDC00x", ""},
        {"an odd last byte", u"plain", "Z"},
    };
    outside.CreateFile("elsewhere.txt", "keep");
    int made = 0;
    for (const bool big : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            for (const bool mark : {true, false}) {
                for (const auto& kind : kinds) {
                    // From a map, the texts whose encoding the map's own start must tell.
                    if (big && mark)
                        continue;
                    SCOPED_TRACE(std::string(kind.name) + (bigEndian ? ", big-endian" : ", little-endian") +
                                 (mark ? ", with its mark" : ", no mark") + (big ? ", shown from a map" : ", read whole"));
                    const std::string name = "t" + std::to_string(made++) + ".txt";
                    const std::string crlf = Units(u"\r\n", bigEndian);
                    const std::string start = (mark ? Units(u"\xFEFF", bigEndian) : "") + Units(head, bigEndian) + crlf +
                                              Units(kind.second, bigEndian) + crlf;
                    // A big file holds a line of zeros (NUL characters) before its last.
                    const std::uint64_t zeros = big ? Mapped : 0;
                    const std::string rest = (big ? crlf : "") + Units(u"tail", bigEndian) + kind.last;
                    const std::vector<Piece> original = {
                        {0, start + Units(u"later line", bigEndian) + crlf}, {zeros, rest}};
                    const std::vector<Piece> expected = {
                        {0, start + Units(edited, bigEndian) + crlf}, {zeros, rest}};
                    WritePieces(files.Disk(name), original);
                    auto before = SnapshotBut(name);

                    auto viewer = OpenEditable(name);
                    ASSERT_TRUE(viewer->SaveBut.Visible());
                    ASSERT_EQ(viewer->Text.Line(2), "later line");
                    viewer->Text.Replace({2, 0}, {2, viewer->Text.Store().ColumnCount(2)},
                                         "new \xC5\x82 \xF0\x9F\x98\x80");
                    viewer->SaveBut_Click();
                    test::FinishJobs(*viewer);
                    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
                    EXPECT_EQ(Differs(files.Disk(name), expected), "");
                    EXPECT_EQ(SnapshotBut(name), before) << "nothing else written";

                    // Read again, it is the same UTF-16 text with the new line.
                    viewer = OpenEditable(name);
                    EXPECT_EQ(viewer->Text.Line(2), "new \xC5\x82 \xF0\x9F\x98\x80");
                    EXPECT_EQ(viewer->Text.Line(big ? 4 : 3).substr(0, 4), "tail");
                    std::remove(files.Disk(name).c_str());
                }
            }
        }
    }
}

} // namespace
} // namespace tarnwick
