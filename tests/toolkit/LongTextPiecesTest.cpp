// A long text read from a source of lines: edits, undo and offsets agree
// with the same text held whole, the runs name the source's lines and the
// lines each edited line stands for, the text grows with its source until
// edited, and rows counted by groups of lines agree with rows counted line
// by line.
#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"
#include "toolkit/longtext/LongTextView.h"
#include "toolkit/WindowToolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Place = TextPlace;

// Lines from a vector; `Found` of them are given out until Complete.
class VectorSource final : public LongTextSource {
public:
    explicit VectorSource(std::vector<std::string> lines) : m_lines(std::move(lines)), Found(m_lines.size()) {}
    std::size_t LineCount() const override { return Done ? m_lines.size() : Found; }
    bool Complete() const override { return Done; }
    std::string_view Line(std::size_t index) const override
    {
        // A fresh copy each time, so a caller that keeps an old one is caught.
        m_given = m_lines.at(index);
        return m_given;
    }

    std::vector<std::string> m_lines;
    std::size_t Found;
    bool Done = true;
    mutable std::string m_given;
};

std::vector<std::string> SampleLines(std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(i % 7 == 3 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 " + std::to_string(i) : "line " + std::to_string(i));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

void ExpectSame(const LongTextStore& whole, const LongTextStore& pieces)
{
    ASSERT_EQ(pieces.LineCount(), whole.LineCount());
    for (std::size_t i = 0; i < whole.LineCount(); ++i)
        ASSERT_EQ(pieces.Line(i), whole.Line(i)) << "line " << i;
    EXPECT_EQ(pieces.Length(), whole.Length());
    for (std::size_t line : {std::size_t{0}, whole.LineCount() / 2, whole.LineCount() - 1}) {
        const Place place{line, whole.ColumnCount(line) / 2};
        EXPECT_EQ(pieces.OffsetOf(place), whole.OffsetOf(place)) << "line " << line;
        EXPECT_EQ(pieces.PlaceAt(whole.OffsetOf(place)), place);
    }
    EXPECT_EQ(pieces.Between({1, 2}, {whole.LineCount() - 2, 1}), whole.Between({1, 2}, {whole.LineCount() - 2, 1}));
}

TEST(LongTextPiecesTest, EditsUndoAndOffsetsAgreeWithTheTextHeldWhole)
{
    const std::vector<std::string> lines = SampleLines(5000);
    LongTextStore whole;
    whole.SetText(Joined(lines));
    LongTextStore pieces;
    pieces.SetSource(std::make_unique<VectorSource>(lines));
    ExpectSame(whole, pieces);

    const struct {
        const char* name;
        Place from, to;
        std::string text;
    } edits[] = {
        {"typed in a line", {10, 2}, {10, 2}, "abc"},
        {"a line split", {2047, 3}, {2047, 3}, "\n"},
        {"lines joined across a group", {1020, 1}, {1030, 2}, ""},
        {"lines pasted", {3, 0}, {3, 0}, "one\r\ntwo\rthree\n"},
        {"at the very end", {4999, 99}, {4999, 99}, "\nlast"},
        {"from the start", {0, 0}, {0, 4}, "\xC3\xA9"},
        {"inside a character pair", {3, 0}, {3, 1}, ""},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        EXPECT_EQ(pieces.Replace(edit.from, edit.to, edit.text), whole.Replace(edit.from, edit.to, edit.text));
        ExpectSame(whole, pieces);
    }
    EXPECT_FALSE(pieces.SameAsSource());
    while (whole.CanUndo()) {
        EXPECT_EQ(pieces.Undo(), whole.Undo());
        ExpectSame(whole, pieces);
    }
    EXPECT_TRUE(pieces.SameAsSource());
    while (whole.CanRedo()) {
        EXPECT_EQ(pieces.Redo(), whole.Redo());
        ExpectSame(whole, pieces);
    }
}

TEST(LongTextPiecesTest, RunsNameTheSourceLinesAndWhatEachEditedLineStandsFor)
{
    LongTextStore store;
    store.SetSource(std::make_unique<VectorSource>(SampleLines(10)));
    // Line 4 split in two, lines 7 and 8 joined.
    store.Replace({7, 2}, {8, 1}, "");
    store.Replace({4, 2}, {4, 2}, "X\nY");
    std::vector<std::string> runs;
    store.ForEachRun([&](const LongTextStore::Run& run) {
        runs.push_back(run.Edited ? "edit " + std::string(run.Text) + " for " + std::to_string(run.Origin)
                                  : "lines " + std::to_string(run.First) + "+" + std::to_string(run.Count));
    });
    // The joined line ends as line 8 did: line 7's end went with the text removed.
    const std::vector<std::string> expected = {"lines 0+4", "edit liX for 4", "edit Yne 4 for 4", "lines 5+2",
                                               "edit liine 8 for 8", "lines 9+1"};
    EXPECT_EQ(runs, expected);
}

TEST(LongTextPiecesTest, TheTextGrowsWithItsSourceUntilEdited)
{
    auto owned = std::make_unique<VectorSource>(SampleLines(3000));
    VectorSource& source = *owned;
    source.Done = false;
    source.Found = 0;
    LongTextStore store;
    store.SetSource(std::move(owned));
    // No line found yet: one empty line stands in.
    EXPECT_EQ(store.LineCount(), 1u);
    EXPECT_EQ(store.Line(0), "");
    source.Found = 1024;
    EXPECT_EQ(store.TakeNewLines(), 1024u);
    EXPECT_EQ(store.LineCount(), 1024u);
    EXPECT_EQ(store.Line(1023), "line 1023");
    EXPECT_EQ(store.TakeNewLines(), 0u);
    source.Done = true;
    EXPECT_EQ(store.TakeNewLines(), 3000u - 1024u);
    EXPECT_EQ(store.LineCount(), 3000u);
    EXPECT_TRUE(store.SameAsSource());
}

TEST(LongTextPiecesTest, RowsCountedByGroupsAgreeWithRowsCountedByLine)
{
    test::EnsureQtApplication();
    Form form;
    std::vector<std::string> lines = SampleLines(3000);
    // Long lines that wrap, some in the same group.
    for (const std::size_t line : {5u, 6u, 1500u, 2999u})
        lines[line] = std::string(line * 7 % 900 + 300, 'w') + " end";
    LongTextBox whole(form);
    LongTextBox pieces(form);
    for (LongTextBox* box : {&whole, &pieces})
        box->Move(0, 0, 3000, 3000);
    form.Show();
    whole.SetText(Joined(lines));
    pieces.SetSource(std::make_unique<VectorSource>(lines));
    LongTextLayout& a = static_cast<LongTextView*>(whole.Widget())->Layout();
    LongTextLayout& b = static_cast<LongTextView*>(pieces.Widget())->Layout();
    // Laid out whole, every line: the same rows wherever they are counted from.
    for (std::size_t line = 0; line < lines.size(); ++line)
        ASSERT_EQ(b.RowCount(line), a.RowCount(line));
    EXPECT_EQ(b.TotalRows(), a.TotalRows());
    for (const std::size_t line : {0u, 5u, 6u, 7u, 1023u, 1024u, 1500u, 1501u, 2999u}) {
        const LongTextLayout::RowPlace place{line, a.RowCount(line) - 1};
        EXPECT_EQ(b.RowIndex(place), a.RowIndex(place)) << "line " << line;
        EXPECT_EQ(b.RowAt(a.RowIndex(place)), place) << "line " << line;
    }
    // An edit that adds rows moves every row after it.
    whole.Replace({1500, 0}, {1500, 0}, std::string(2000, 'n') + "\n");
    pieces.Replace({1500, 0}, {1500, 0}, std::string(2000, 'n') + "\n");
    for (std::size_t line = 1490; line < 1510; ++line)
        ASSERT_EQ(b.RowCount(line), a.RowCount(line));
    const LongTextLayout::RowPlace after{2999, 0};
    EXPECT_EQ(b.RowIndex(after), a.RowIndex(after));
    EXPECT_EQ(b.TotalRows(), a.TotalRows());
}

TEST(LongTextPiecesTest, CtrlEndWhileLinesAreFoundGoesToTheEndOnceFound)
{
    test::EnsureQtApplication();
    const struct {
        const char* name;
        bool movedMeanwhile; // the caret was put elsewhere before the end was found
        Place expected;
    } cases[] = {
        {"left alone", false, {2999, 12}},
        {"moved meanwhile", true, {5, 1}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        Form form;
        LongTextBox box(form);
        box.Move(0, 0, 3000, 3000);
        form.Show();
        auto owned = std::make_unique<VectorSource>(SampleLines(3000));
        VectorSource& source = *owned;
        source.Done = false;
        source.Found = 1024;
        box.SetSource(std::move(owned));
        test::PressKey(box.Widget(), Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(box.Caret(), (Place{1023, 9}));
        if (each.movedMeanwhile)
            box.SetCaret({5, 1});
        source.Found = 2048;
        box.TakeNewLines();
        EXPECT_EQ(box.Caret(), each.movedMeanwhile ? each.expected : (Place{1023, 9}));
        source.Done = true;
        box.TakeNewLines();
        EXPECT_EQ(box.Caret(), each.expected);
        // The end is in sight when the caret went there.
        if (!each.movedMeanwhile)
            EXPECT_FALSE(static_cast<LongTextView*>(box.Widget())->CharacterRect(box.Caret()).isEmpty());
    }
}

} // namespace
} // namespace tarnwick
