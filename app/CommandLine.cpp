/*
 * Turns the program's arguments into a CommandLine and holds the fixed texts printed for --help
 * and --version. Options are recognised only until the first "--"; any other argument is a folder.
 */
#include "app/CommandLine.h"

namespace tarnwick {

CommandLine ReadCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool options = true;
    // Example: {"-h", "--", "--help"} gives Help true and Folders {"--help"}. Repeated options
    // simply set the flag again.
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            // The "--" itself is dropped; only the arguments after it become folders.
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            line.Help = true;
        } else if (options && argument == "--version") {
            line.Version = true;
        } else {
            line.Folders.push_back(argument);
        }
    }
    return line;
}

std::string UsageText()
{
    return "Usage: tarnwick [FOLDER]\n"
           "A two-pane file manager: a tree of drives and folders, the current folder's files.\n"
           "\n"
           "  FOLDER     start with the tree opened down to this folder: a path of this\n"
           "             machine (/media/stick/Photos) or a Windows path (D:\\Photos)\n"
           "  --help     show this text and end\n"
           "  --version  show the version and end\n";
}

std::string VersionText()
{
    return "Tarnwick 1.6\n";
}

} // namespace tarnwick
