#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// What the command line asks of the program, its arguments taken as the
// bytes they are (a folder's path need not be UTF-8).
struct CommandLine {
    bool Help = false;
    bool Version = false;
    // The folders to start on, in the order given; the first is opened.
    std::vector<std::string> Folders;
};

// Reads the arguments after the program's name. "--help" (or "-h") and
// "--version" are options anywhere before a "--"; everything else, and
// everything after "--", is a folder.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

// The answers to --help and --version, for standard output.
std::string UsageText();
std::string VersionText();

} // namespace tarnwick
