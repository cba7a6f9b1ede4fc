#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// What a click on a file offers, decided by its name alone.
struct FileKind {
    bool Run = false;       // a program: Run is shown
    std::string Request;    // the View request's kind ("PIC ", "TXT ", "HTM ", "MED "), or "" for none
};

// The last four characters of a name in lower case, or "" for a name of
// three characters or fewer.
std::string FileExtension(const std::string& name);

// The kinds table: run, picture, text, HTML (only with a browser) and media
// (only with a player), tested in that order, a later match overriding the
// View request of an earlier one. Pictures are the table's extensions and
// every file whose type by name is a picture the image plugins can read.
FileKind ClassifyFile(const std::string& name, bool browserFound, bool playerFound);

// The attribute label's words for an attribute value ("Archive Hidden ").
// A value that does not fit in 16 bits fails with 6 "Overflow".
std::string AttributeWords(std::int64_t attributes);

// Files this large or larger get no Raw View.
inline constexpr std::uint64_t RawViewLimit = 1073741824;

} // namespace tarnwick
