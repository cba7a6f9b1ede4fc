// Lists one folder through the file-system service and prints each file's size
// and name, as `find DIR -maxdepth 1 -printf '%s %f\n'` does for the same folder.
#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace tarnwick;
    DriveEntry drive;
    drive.Letter = 'C';
    drive.Root = argv[1];
    LocalFileSystem fs([&] { return DriveTable{drive}; });

    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    try {
        for (const auto& file : fs.GetFolder("C:\\")->Files()) {
            const std::string name = file->Name();
            std::printf("%llu ", static_cast<unsigned long long>(file->Size()));
            std::fwrite(name.data(), 1, name.size(), stdout);
            std::putchar('\n');
        }
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "%s (%d)\n", error.Description().c_str(), error.Number());
        return 1;
    }
    return 0;
}
