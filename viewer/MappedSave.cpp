/*
 * Turns the text box's runs into a list of save parts and then streams those parts to an output.
 * Each part is either a byte range of the mapped file or bytes of its own, held in Own.
 * PlanMappedSave copies lines that were not edited as file ranges and encodes the edits.
 * WriteMappedSave then writes own bytes as they are, converts ranges marked Convert chunk by
 * chunk, and copies the other ranges. Blocks of zeros go through WriteZeros, and each chunk's
 * pages are released once written.
 */
#include "viewer/MappedSave.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

// Compares eight bytes at a time, then checks the remaining tail one byte at a time.
bool AllZero(const char* data, std::size_t size)
{
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        if (word != 0)
            return false;
    }
    for (; at < size; ++at)
        if (data[at] != 0)
            return false;
    return true;
}

// An empty or reversed range adds nothing. A range that starts where the previous map range ends,
// with the same Convert flag, lengthens that part, so the lines not edited become one long range.
void AddRange(std::vector<SavePart>& parts, std::uint64_t from, std::uint64_t to, bool convert)
{
    if (to <= from)
        return;
    if (!parts.empty() && parts.back().Own.empty() && parts.back().To == from && parts.back().Convert == convert)
        parts.back().To = to;
    else
        parts.push_back({from, to, {}, convert});
}

// Own bytes join the own part before them, so consecutive edits become one write.
void AddOwn(std::vector<SavePart>& parts, std::string bytes)
{
    if (bytes.empty())
        return;
    if (!parts.empty() && !parts.back().Own.empty())
        parts.back().Own += bytes;
    else
        parts.push_back({0, 0, std::move(bytes)});
}

} // namespace

// The parts come out in text order. Returns false when some edit cannot be encoded in the file's
// format; Save then plans again with toUtf8.
bool PlanMappedSave(const LongTextStore& store, const MappedText& text, std::vector<SavePart>& parts, bool toUtf8)
{
    TextFormat format = text.Format();
    if (toUtf8) {
        format.Encoding = TextEncoding::Utf8;
        format.ByteOrderMark = false;
        format.Escapes = false;
    }
    // Every file range in this plan carries the same Convert flag, which is toUtf8.
    const auto AddRange = [&](std::vector<SavePart>& to, std::uint64_t from, std::uint64_t end) {
        tarnwick::AddRange(to, from, end, toUtf8);
    };
    const std::size_t sourceLines = text.LineCount();
    std::vector<LongTextStore::Run> runs;
    store.ForEachRun([&](const LongTextStore::Run& run) { runs.push_back(run); });
    parts.clear();
    // The byte order mark, as the file had it.
    if (!toUtf8)
        AddRange(parts, 0, text.TextStart());
    // The call comes before the && so that every edit is still encoded once one fails.
    bool encodable = true;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const LongTextStore::Run& run = runs[i];
        const bool last = i + 1 == runs.size();
        if (!run.Edited) {
            const std::size_t lastLine = run.First + run.Count - 1;
            const std::uint64_t start = text.LineStart(run.First);
            if (last) {
                // The text's last line ends with nothing.
                AddRange(parts, start, text.TextEnd(lastLine));
            } else if (lastLine + 1 < sourceLines) {
                AddRange(parts, start, text.LineStart(lastLine + 1));
            } else {
                // The file's last line, now followed by more: it takes the common end.
                AddRange(parts, start, text.TextEnd(lastLine));
                std::string end;
                EncodeLine(EndText(format.Common), format, end);
                AddOwn(parts, std::move(end));
            }
            continue;
        }
        std::string bytes;
        if (!run.Segments.empty()) {
            // An edited line too long to hold: the parts of the file it
            // keeps as they are, the edits encoded.
            for (const LongTextStore::Segment& segment : run.Segments) {
                const bool endsText = last && &segment == &run.Segments.back();
                // Edits gathered so far are flushed first, so the own bytes keep their place
                // before this range.
                if (!segment.Edit) {
                    AddOwn(parts, std::move(bytes));
                    bytes.clear();
                    AddRange(parts, text.LongByte(segment.Line, segment.From), text.LongByte(segment.Line, segment.To));
                } else {
                    encodable = EncodeLine(store.EditText(segment), format, bytes, endsText) && encodable;
                }
            }
        } else {
            encodable = EncodeLine(run.Text, format, bytes, last) && encodable;
        }
        // An edited line takes the end it had in the file; a new line, or the old last line that
        // had no end, takes the common end.
        if (!last) {
            LineEnd end = run.Origin < sourceLines ? text.EndOf(run.Origin) : LineEnd::None;
            if (end == LineEnd::None)
                end = format.Common;
            EncodeLine(EndText(end), format, bytes);
        }
        AddOwn(parts, std::move(bytes));
    }
    return encodable;
}

void WriteMappedSave(const std::vector<SavePart>& parts, const MappedText& text, TextOutput& output)
{
    // Chunks are 1 MiB long; zero blocks are 64 KiB.
    constexpr std::uint64_t Chunk = 1 << 20;
    constexpr std::size_t ZeroBlock = 64 * 1024;
    const std::string_view bytes = text.Bytes();
    for (const SavePart& part : parts) {
        if (!part.Own.empty()) {
            output.WriteBytes(part.Own.data(), part.Own.size());
            continue;
        }
        // Each chunk except the last is cut back to whole characters, so no character is split
        // between two Decode calls.
        if (part.Convert) {
            std::string converted;
            for (std::uint64_t at = part.From; at < part.To;) {
                std::string_view chunk = bytes.substr(at, std::min(part.To - at, Chunk));
                if (at + chunk.size() < part.To)
                    chunk = chunk.substr(0, text.WholeCharacters(chunk));
                converted.clear();
                text.Decode(chunk, converted);
                output.WriteBytes(converted.data(), converted.size());
                text.File().Release(at, chunk.size());
                at += chunk.size();
            }
            continue;
        }
        for (std::uint64_t at = part.From; at < part.To;) {
            // Chunks end on the file's chunk boundaries, so the pages of one
            // are let go whole after it, whatever byte a range starts at.
            const std::uint64_t end = std::min(part.To, (at / Chunk + 1) * Chunk);
            // Blocks of zeros apart, the rest as it stands.
            std::uint64_t pending = at;
            for (std::uint64_t block = at; block < end; block += ZeroBlock) {
                const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(ZeroBlock, end - block));
                // Only full blocks, counted from `at`, are tested for zeros; a short block at the
                // end of a chunk is copied as it stands.
                if (size == ZeroBlock && AllZero(bytes.data() + block, size)) {
                    if (block > pending)
                        output.WriteBytes(bytes.data() + pending, static_cast<std::size_t>(block - pending));
                    output.WriteZeros(size);
                    pending = block + size;
                }
            }
            if (end > pending)
                output.WriteBytes(bytes.data() + pending, static_cast<std::size_t>(end - pending));
            // The chunk is released only after all of its bytes have been written.
            text.File().Release(at, end - at);
            at = end;
        }
    }
}

} // namespace tarnwick
