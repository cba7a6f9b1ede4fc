// Names shown and edited as text keep every byte they had on disk.
#include "toolkit/ByteText.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// For each case the test checks the shown text where one is given, that converting it back gives
// the original bytes, and that one inserted character adds exactly one byte. A byte outside valid
// UTF-8 is expected as a character of its own, as the cases show: 0xFF as U+F7FF.
TEST(ByteTextTest, EveryNameMapsBackToItsOwnBytesAndAnEditKeepsTheBytesNotTouched)
{
    const struct {
        const char* what;
        std::string bytes;
        QString shown; // empty: not checked
    } cases[] = {
        {"plain", "report.txt", "report.txt"},
        {"UTF-8", "caf\xC3\xA9 \xF0\x9F\x93\x81.txt", QString::fromUtf8("café 📁.txt")},
        {"invalid bytes", "bad\xFF\xFE.txt", QString("bad") + QChar(0xF7FF) + QChar(0xF7FE) + ".txt"},
        {"a sequence cut short", "a\xC3", QString("a") + QChar(0xF7C3)},
        {"an overlong form", "\xC0\xAF", QString(QChar(0xF7C0)) + QChar(0xF7AF)},
        {"an encoded surrogate", "\xED\xA0\x80", {}},
        {"Latin-1", "na\xEFve", {}},
        {"a character that reads as a raw byte", "x\xEF\x9E\x80y", {}},
        {"every byte", [] {
             std::string all;
             // The loop starts at 1, so the zero byte is never part of a name.
             for (int b = 1; b < 256; ++b)
                 all += static_cast<char>(b);
             return all;
         }(), {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const QString shown = TextFromBytes(each.bytes);
        // An empty expected text skips this check, so no case can expect an empty name.
        if (!each.shown.isEmpty())
            EXPECT_EQ(shown, each.shown);
        EXPECT_EQ(BytesFromText(shown), each.bytes);
        // The user adds a letter before the extension: only that changes.
        const qsizetype dot = shown.lastIndexOf('.');
        // Without a dot, the X goes at the end.
        const qsizetype at = dot < 0 ? shown.size() : dot;
        QString edited = shown;
        edited.insert(at, QChar('X'));
        const std::string expected = BytesFromText(shown.left(at)) + "X" + BytesFromText(shown.mid(at));
        EXPECT_EQ(BytesFromText(edited), expected);
        EXPECT_EQ(expected.size(), each.bytes.size() + 1);
    }
}

} // namespace
} // namespace tarnwick
