#pragma once

#include "fs/FileSystemService.h"
#include "toolkit/longtext/LongTextStore.h"
#include "viewer/MappedText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// What a save of a text shown from a map writes, in order: ranges of the
// mapped file copied byte for byte (the lines not edited, with their own
// ends), and bytes of their own (edited lines in the file's encoding, each
// with the end of the line it stands in place of).
struct SavePart {
    std::uint64_t From = 0;
    std::uint64_t To = 0;
    std::string Own;
    bool Convert = false; // the range is written in UTF-8
};

// Plans the save on the window's thread, which owns the text; false when an
// edited line holds a character the file's encoding cannot hold. With
// `toUtf8` the whole file is written in UTF-8 instead, without a byte order
// mark, each line keeping its end.
bool PlanMappedSave(const LongTextStore& store, const MappedText& text, std::vector<SavePart>& parts,
                    bool toUtf8 = false);

// Writes the parts; safe on a thread of its own while the text stays as it
// was planned. Runs of zero bytes (the holes of a sparse file) are written as
// zeros the output may keep as holes. Throws what the output throws.
void WriteMappedSave(const std::vector<SavePart>& parts, const MappedText& text, TextOutput& output);

} // namespace tarnwick
