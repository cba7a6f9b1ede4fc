// A snapshot of a text's lines keeps them as they stood whatever edits come
// after it, and a text tells whether it holds the lines of a snapshot, or
// the lines as set, after edits made, undone or typed back by hand.
#include "toolkit/longtext/LongTextStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Place = TextPlace;

std::vector<std::string> LinesOf(const LongTextStore::Snapshot& snapshot)
{
    std::vector<std::string> lines;
    for (const std::string_view line : snapshot.Lines())
        lines.emplace_back(line);
    return lines;
}

TEST(LongTextSnapshot, KeepsTheLinesAsTheyStoodWhateverEditsFollow)
{
    LongTextStore store;
    store.SetText("one\r\ntwo\nthree");
    store.Replace({1, 0}, {1, 3}, "TWO\nand more");
    const auto snapshot = store.TakeSnapshot();
    const std::vector<std::string> taken = {"one", "TWO", "and more", "three"};
    EXPECT_EQ(LinesOf(*snapshot), taken);
    // Edits after it, enough to move the edits' bytes, change nothing in it.
    for (int i = 0; i < 200; ++i)
        store.Replace({0, 0}, {0, 0}, std::string(1000, 'x'));
    store.Replace({0, 0}, store.End(), "");
    EXPECT_EQ(LinesOf(*snapshot), taken);
    EXPECT_EQ(snapshot->LineCount(), 4u);
    EXPECT_EQ(snapshot->Line(3), "three");
}

TEST(LongTextSnapshot, TellsWhetherTheTextHoldsTheLinesOfASnapshotOrAsSet)
{
    const struct {
        const char* name;
        std::function<void(LongTextStore&)> edit;
        bool sameAsSet;
    } cases[] = {
        {"nothing done", [](LongTextStore&) {}, true},
        {"a character typed", [](LongTextStore& s) { s.Replace({1, 1}, {1, 1}, "!"); }, false},
        {"typed and deleted", [](LongTextStore& s) { s.Replace({1, 1}, {1, 1}, "!"), s.Replace({1, 1}, {1, 2}, ""); },
         true},
        {"undone", [](LongTextStore& s) { s.Replace({0, 0}, {2, 0}, "new"), s.Undo(); }, true},
        {"a line typed again by hand", [](LongTextStore& s) { s.Replace({2, 0}, {2, 5}, "gamma"); }, true},
        {"a line removed", [](LongTextStore& s) { s.Replace({1, 0}, {2, 0}, ""); }, false},
        {"two lines swapped", [](LongTextStore& s) { s.Replace({0, 0}, {2, 0}, "beta\nalpha\n"); }, false},
        {"a line end added", [](LongTextStore& s) { s.Replace({3, 0}, {3, 0}, "\n"); }, false},
        {"the last line emptied", [](LongTextStore& s) { s.Replace({3, 0}, {3, 5}, ""); }, false},
        {"a line joined", [](LongTextStore& s) { s.Replace({0, 5}, {1, 0}, ""); }, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LongTextStore store;
        store.SetText("alpha\nbeta\ngamma\ndelta");
        each.edit(store);
        EXPECT_EQ(store.SameLinesAs(nullptr), each.sameAsSet);
        // Against a snapshot of the text as it stands, and after another edit.
        const auto now = store.TakeSnapshot();
        EXPECT_TRUE(store.SameLinesAs(now.get()));
        store.Replace({0, 0}, {0, 0}, "?");
        EXPECT_FALSE(store.SameLinesAs(now.get()));
        store.Replace({0, 0}, {0, 1}, "");
        EXPECT_TRUE(store.SameLinesAs(now.get())) << "typed back by hand";
    }
}

} // namespace
} // namespace tarnwick
