#pragma once

#include "tests/viewer/FilePieces.h"
#include "tests/support/WidgetEvents.h"
#include "tests/viewer/ViewerFixture.h"
#include "toolkit/longtext/LongTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tarnwick::test {

// A viewer over texts shown from a map of the file.
class BigTextFixture : public ViewerFixture {
protected:
    std::unique_ptr<Viewer> OpenEditable(const std::string& relative)
    {
        auto viewer = Open();
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\" + relative, editable);
        test::FinishJobs(*viewer);
        viewer->Text.Widget()->setFocus();
        return viewer;
    }
    static LongTextView& ViewOf(Viewer& viewer) { return *static_cast<LongTextView*>(viewer.Text.Widget()); }

    // The snapshot without the file named, which is compared on its own.
    std::map<std::string, std::string> SnapshotBut(const std::string& relative) const
    {
        auto entries = Snapshot();
        entries.erase("in:" + relative);
        return entries;
    }
};

// Files above the size shown from a map, their bytes in a hole's shadow.
inline constexpr std::uint64_t Mapped = 70ull << 20;

// Bytes of a literal, NULs included.
template <std::size_t N>
inline std::string Raw(const char (&bytes)[N])
{
    return std::string(bytes, N - 1);
}

} // namespace tarnwick::test
