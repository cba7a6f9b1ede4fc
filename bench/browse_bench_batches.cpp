// The list's cost of leaving a big folder and of following a batch of
// changes, with the accessibility bridge on and the list's interface read as
// a screen reader reads it:
//  - clearing a list of ITEMS items (the window's thread until it returns,
//    and until the next paint) against freeing the same keys and texts held
//    in a plain vector on the window's thread;
//  - a list of MERGED files following RENAMED renames, then DELETED
//    deletions, through the file pane's merge, against the same batch taken
//    row by row (a remove, move or insert per row, as the list once did) and
//    against refilling the list (one reset, which loses the selection).
// Prints one line per measure: "name product_us baseline_us ...".
//
//   browse_bench_batches ITEMS MERGED RENAMED DELETED ROW_BY_ROW_SCALE
// The row-by-row baseline's cost grows with the square of the rows; it runs
// on the batches scaled down by ROW_BY_ROW_SCALE (1 for the same data).
#include "app/FileListPane.h"
#include "fs/NameOrder.h"
#include "toolkit/WindowToolkit.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

long long Since(Clock::time_point start)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

std::string Name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "file_%07d.dat", i);
    return name;
}

std::vector<ListedEntry> Entries(int count)
{
    std::vector<ListedEntry> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        entries[static_cast<std::size_t>(i)].Name = Name(i);
        entries[static_cast<std::size_t>(i)].Path = "C:\\files\\" + Name(i);
    }
    return entries;
}

// What a screen reader asks after a change: the list's rows in sight.
void ReadAsAScreenReader(QListView* view)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    const int rows = list ? list->childCount() : 0;
    for (int row = 0; row < std::min(rows, 40); ++row)
        if (QAccessibleInterface* child = list->child(row))
            (void)child->text(QAccessible::Name);
}

// Lets the view lay out and paint what changed.
void Settle()
{
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents);
}

// The batch taken row by row, as the list once followed a batch.
void MergeRowByRow(ListView& list, const std::vector<ListedEntry>& entries)
{
    auto& items = list.ListItems;
    std::unordered_set<std::string> keys;
    for (const ListedEntry& entry : entries)
        keys.insert(entry.Path);
    for (int index = items.Count(); index >= 1; --index)
        if (!keys.count(items(index)->Key()))
            items.Remove(index);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (index <= items.Count() && items(index)->Key() == entries[i].Path)
            continue;
        if (ListItem* elsewhere = items.Find(entries[i].Path))
            items.Move(elsewhere, index);
        else
            items.Insert(index, entries[i].Path, entries[i].Name);
    }
}

// The listing after `renamed` files got a new name that sorts elsewhere,
// and after `deleted` further files went.
std::vector<ListedEntry> AfterRenames(const std::vector<ListedEntry>& before, int renamed, const NameOrder& order)
{
    std::vector<ListedEntry> after = before;
    const std::size_t step = before.size() / static_cast<std::size_t>(std::max(renamed, 1));
    for (int k = 0; k < renamed; ++k) {
        ListedEntry& entry = after[static_cast<std::size_t>(k) * step];
        entry.Name = "renamed_" + entry.Name;
        entry.Path = "C:\\files\\" + entry.Name;
    }
    order.Sort(after, [](const ListedEntry& entry) { return entry.Name; });
    return after;
}

std::vector<ListedEntry> AfterDeletions(const std::vector<ListedEntry>& before, int deleted)
{
    std::vector<ListedEntry> after;
    // Deletions spread evenly: each file whose place falls on the deleted share goes.
    long long kept = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const long long wantKept = static_cast<long long>((i + 1) * (before.size() - static_cast<std::size_t>(deleted)) / before.size());
        if (wantKept > kept) {
            after.push_back(before[i]);
            kept = wantKept;
        }
    }
    return after;
}

struct Measured {
    long long renames = 0;
    long long deletions = 0;
};

enum class Way { Merge, RowByRow, Refill };

// Lists `count` files with one of them selected, then follows both batches one way.
Measured Follow(Way way, int count, int renamed, int deleted, const NameOrder& order)
{
    Form form;
    ListView list{form};
    list.Move(0, 0, 6000, 6000);
    form.Show();
    auto* view = static_cast<QListView*>(list.Widget());
    FileListPane pane(list, order);
    const auto listed = Entries(count);
    pane.FillInOrder(listed);
    Settle();
    list.SetSelectedItem(list.ListItems(count / 2));
    ReadAsAScreenReader(view);
    const auto renamedList = AfterRenames(listed, renamed, order);
    const auto deletedList = AfterDeletions(renamedList, deleted);
    int lastIndex = count / 2;

    Measured measured;
    for (const auto* batch : {&renamedList, &deletedList}) {
        const auto start = Clock::now();
        switch (way) {
        case Way::Merge:
            pane.Merge(*batch, lastIndex);
            break;
        case Way::RowByRow:
            MergeRowByRow(list, *batch);
            break;
        case Way::Refill:
            list.ListItems.Clear();
            pane.FillInOrder(*batch);
            break;
        }
        Settle();
        ReadAsAScreenReader(view);
        (batch == &renamedList ? measured.renames : measured.deletions) = Since(start);
        if (list.ListItems.Count() != static_cast<int>(batch->size()))
            std::fprintf(stderr, "the list does not match the batch\n");
    }
    return measured;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: browse_bench_batches ITEMS MERGED RENAMED DELETED ROW_BY_ROW_SCALE\n");
        return 2;
    }
    qputenv("QT_ACCESSIBILITY", "1");
    QApplication application(argc, argv);
    // The bridge on, as under a screen reader: the views raise their events.
    QAccessible::setActive(true);
    const int items = std::atoi(argv[1]);
    const int merged = std::atoi(argv[2]);
    const int renamed = std::atoi(argv[3]);
    const int deleted = std::atoi(argv[4]);
    const int scale = std::max(1, std::atoi(argv[5]));
    const NameOrder order;

    {
        Form form;
        ListView list{form};
        list.Move(0, 0, 6000, 6000);
        form.Show();
        auto* view = static_cast<QListView*>(list.Widget());
        FileListPane pane(list, order);
        pane.FillInOrder(Entries(items));
        Settle();
        list.SetSelectedItem(list.ListItems(items / 2));
        ReadAsAScreenReader(view);
        auto start = Clock::now();
        pane.Forget();
        const long long returned = Since(start);
        Settle();
        ReadAsAScreenReader(view);
        const long long painted = Since(start);

        // The baseline: the same keys and texts freed on the window's thread.
        std::vector<std::pair<std::string, std::string>> plain;
        plain.reserve(static_cast<std::size_t>(items));
        for (int i = 0; i < items; ++i)
            plain.emplace_back("C:\\files\\" + Name(i), Name(i));
        start = Clock::now();
        plain = {};
        const long long freed = Since(start);
        std::printf("clear %lld %lld %lld\n", returned, freed, painted);
        std::fflush(stdout);
    }

    const Measured product = Follow(Way::Merge, merged, renamed, deleted, order);
    const Measured refill = Follow(Way::Refill, merged, renamed, deleted, order);
    std::printf("renames %lld %lld\n", product.renames, refill.renames);
    std::printf("deletions %lld %lld\n", product.deletions, refill.deletions);
    std::fflush(stdout);
    const Measured scaledProduct = Follow(Way::Merge, merged / scale, renamed / scale, deleted / scale, order);
    const Measured rowByRow = Follow(Way::RowByRow, merged / scale, renamed / scale, deleted / scale, order);
    std::printf("rowbyrow %d %lld %lld %lld %lld\n", scale, scaledProduct.renames, rowByRow.renames,
                scaledProduct.deletions, rowByRow.deletions);
    return 0;
}
