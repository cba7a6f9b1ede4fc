// The text round trip on the machine's own files: every regular file under
// the folders given (by default /usr/share/doc and /etc) is copied into a
// temporary folder, loaded into the viewer as editable text, saved unchanged
// with Save, and compared byte for byte with the original. Prints how many
// files it tried and every one whose save differs; exits 1 when any does.
//
//   text_roundtrip [folder ...]
#include "fs/LocalFileSystem.h"
#include "toolkit/QtDesktop.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fsys = std::filesystem;

// Files past this size are not read into memory here; none is expected.
constexpr std::uintmax_t LargestFile = 256ULL * 1024 * 1024;

bool ReadWhole(const fsys::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad())
        return false;
    bytes = std::move(all).str();
    return true;
}

// Runs the event loop until the viewer's load or save has ended and its
// completion has run, as the program's own loop would.
void FinishJobs(const tarnwick::Viewer& viewer)
{
    while (viewer.Busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool WriteWhole(const fsys::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i)
        roots.emplace_back(argv[i]);
    if (roots.empty())
        roots = {"/usr/share/doc", "/etc"};

    QTemporaryDir scratch(QDir::tempPath() + "/tarnwick-roundtrip-XXXXXX");
    if (!scratch.isValid())
        return 2;
    const std::string folder = scratch.path().toStdString();
    const fsys::path copy = fsys::path(folder) / "file.txt";
    tarnwick::QtDesktop desktop;
    tarnwick::Viewer viewer(tarnwick::LocalFileSystem::Factory([folder] {
                                return tarnwick::DriveTable{{'C', folder, true, "Roundtrip"}};
                            }),
                            desktop);

    long tried = 0, skipped = 0;
    std::vector<std::string> differ;
    for (const std::string& root : roots) {
        std::error_code error;
        fsys::recursive_directory_iterator walk(root, fsys::directory_options::skip_permission_denied, error);
        for (; !error && walk != fsys::recursive_directory_iterator(); walk.increment(error)) {
            const fsys::directory_entry& entry = *walk;
            std::error_code statError;
            if (!fsys::is_regular_file(entry.symlink_status(statError)) || statError)
                continue;
            std::string original;
            if (entry.file_size(statError) > LargestFile || statError || !ReadWhole(entry.path(), original)) {
                ++skipped;
                continue;
            }
            if (!WriteWhole(copy, original)) {
                std::fprintf(stderr, "cannot write the copy in %s\n", folder.c_str());
                return 2;
            }
            ++tried;
            std::int16_t editable = -1;
            viewer.LoadTextFile("C:\\file.txt", editable);
            FinishJobs(viewer);
            std::string saved;
            if (viewer.Text.Locked() || !viewer.SaveBut.Visible()) {
                differ.push_back(entry.path().string() + " (did not load)");
                continue;
            }
            viewer.SaveBut_Click();
            FinishJobs(viewer);
            if (!ReadWhole(copy, saved) || saved != original)
                differ.push_back(entry.path().string() + " (" + std::to_string(original.size()) + " bytes, saved " +
                                 std::to_string(saved.size()) + ")");
        }
    }
    std::printf("text round trip over");
    for (const std::string& root : roots)
        std::printf(" %s", root.c_str());
    std::printf(": %ld files tried, %zu differ, %ld not readable or too large\n", tried, differ.size(), skipped);
    for (const std::string& each : differ)
        std::printf("  differs: %s\n", each.c_str());
    return differ.empty() ? 0 : 1;
}
