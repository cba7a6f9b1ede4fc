#pragma once

#include "fs/MappedFile.h"
#include "toolkit/longtext/LongTextSource.h"
#include "viewer/TextFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

// The lines of a text file mapped into memory, for files too big to read
// whole. The encoding is UTF-16 after its byte order mark, else decided
// from a sample at the start (UTF-16 when it reads as UTF-16 without a mark,
// UTF-8 when the sample is, else the Western code page; a UTF-8 byte order
// mark is kept apart); a background scan finds the lines and keeps the start of every
// 1024th, so a line is found from the nearest of those and decoded when
// asked for. Memory stays the index and the lines asked for, whatever the
// file's size: the pages the scan read are let go behind it.
//
// Decoding is lossless: a byte that is not valid UTF-8, and each byte of a
// character that is one of the escape characters itself, reads as the escape
// of that byte (ByteEscapes in TextFile.h); in UTF-16 a lone surrogate, and
// each unit of an escape character of the file's own, as the escape of that
// unit; so every line writes back as the bytes it came from.
class MappedText final : public LongTextSource {
public:
    // Files above this size are shown from a map.
    static constexpr std::uint64_t Threshold = 64ull * 1024 * 1024;

    // Starts the scan of the file. `progress` is called from the scan's
    // thread each time it found more lines, and once when it is done.
    static std::unique_ptr<MappedText> Open(std::unique_ptr<MappedFile> file, std::function<void()> progress);
    ~MappedText() override;

    std::size_t LineCount() const override;
    bool Complete() const override;
    std::string_view Line(std::size_t index) const override;
    void LetGo(std::size_t first, std::size_t count) const override;
    std::int64_t Units(std::size_t first, std::size_t count) const override;
    // A line of more than LongBytes is read a part at a time: its columns
    // are counted once, a part at a time, and the column each part starts
    // at is kept, so any part is decoded alone.
    static constexpr std::uint64_t LongBytes = 1 << 20;
    std::int64_t LongColumns(std::size_t index) const override;
    std::string LongPart(std::size_t index, std::uint64_t column, std::uint64_t count,
                         std::uint64_t& start) const override;

    // The encoding, and the end most lines of the sample use (for a line
    // that gets an end without having had one).
    const TextFormat& Format() const { return m_format; }
    // The file's bytes, and where its text starts (after a byte order mark).
    std::string_view Bytes() const { return m_bytes; }
    std::uint64_t TextStart() const { return m_textStart; }
    const MappedFile& File() const { return *m_file; }
    // Where a line starts (the file's end for the line after the last), where
    // its text ends, and how it ends. Only once the scan is complete.
    // Decodes bytes of the text (whole lines, or whole characters) as lines
    // are decoded; the line ends turn into LF, CR LF or CR as they were.
    // Safe from any thread.
    void Decode(std::string_view bytes, std::string& text) const;
    // How many of the bytes hold whole characters, for cutting a long run
    // of them into parts that decode alone.
    std::size_t WholeCharacters(std::string_view bytes) const;
    // The UTF-16 units the bytes (whole characters) decode to, counted
    // without decoding them.
    std::uint64_t CountUnits(std::string_view bytes) const;
    // The bytes of whole characters from the start that make `most` units
    // (or all of them), and the units they make.
    std::size_t UnitsUpTo(std::string_view bytes, std::uint64_t most, std::uint64_t& units) const;
    // Where in the file a column of a line too long to be read whole starts.
    std::uint64_t LongByte(std::size_t index, std::uint64_t column) const;
    std::uint64_t LineStart(std::size_t line) const;
    std::uint64_t TextEnd(std::size_t line) const;
    LineEnd EndOf(std::size_t line) const;
    // True when the bytes in [from, to) still sum as they did when the scan
    // read them: a file another program wrote over in place no longer holds
    // what was shown. Reads the blocks of the range again; once complete.
    bool Unchanged(std::uint64_t from, std::uint64_t to) const;
    // Where the scan met bytes it could not read, and stopped: the text ends
    // there. Once complete.
    struct Unread {
        std::uint64_t Byte = UINT64_MAX; // UINT64_MAX: it read every byte
        std::size_t Line = 0;            // the line it is in, from 0
        bool CutShort = false;           // the file had been cut short, not a failure to read
    };
    const Unread& ReadFailure() const { return m_unread; }

private:
    // Lines between two starts kept, and bytes of the file each check sum covers.
    static constexpr std::size_t Block = 1024;
    static constexpr std::uint64_t SumBlock = 1 << 20;
    static constexpr std::size_t Slots = 1024; // lines kept decoded
    MappedText(std::unique_ptr<MappedFile> file, std::function<void()> progress);
    void Scan();
    struct Span {
        std::uint64_t Start = 0;
        std::uint64_t End = 0; // where the text ends, before its line end
        LineEnd Ends = LineEnd::None;
    };
    Span SpanOf(std::size_t line) const;
    // The line end at or after `at`, or the file's end (or `limit`). For
    // the scan, the bytes passed are summed, and it ends without a line end
    // (where the search got) once the scan is to stop.
    Span EndAfter(std::uint64_t at, std::uint64_t limit = UINT64_MAX, bool scanning = false) const;
    // Sums the blocks of bytes before `end` not summed yet (the scan's thread only).
    void SumUpTo(std::uint64_t end) const;
    // Where the first LF or CR in [from, to) starts, or `to`.
    std::uint64_t FindEnd(std::uint64_t from, std::uint64_t to) const;
    // True when the unit at `at` is the character `code`.
    bool UnitIs(std::uint64_t at, char code) const;
    // The bytes a line end takes.
    std::uint64_t EndSize(LineEnd end) const;
    // Where the first part of the map found unreadable starts, or UINT64_MAX.
    std::uint64_t Unreadable() const;

    std::unique_ptr<MappedFile> m_file;
    std::string_view m_bytes;
    std::uint64_t m_textStart = 0;
    std::uint64_t m_unit = 1; // bytes a character's unit takes: 2 for UTF-16
    TextFormat m_format;
    std::function<void()> m_progress;

    // The start of every 1024th line, as far as the scan went.
    std::unique_ptr<std::uint64_t[]> m_starts;
    // A sum of every block of the file, as the scan read it.
    std::unique_ptr<std::uint64_t[]> m_sums;
    mutable std::uint64_t m_summed = 0;
    // The characters of every block of 1024 lines of moderate length, -1
    // for the others, as the scan counted them.
    std::unique_ptr<std::int64_t[]> m_units;
    std::atomic<std::size_t> m_found{0}; // lines with their end found
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_stop{false};
    Unread m_unread; // written by the scan before it tells it is complete
    std::thread m_scan;

    // The last line found, to step on from it to the next.
    mutable std::size_t m_cursorLine = static_cast<std::size_t>(-1);
    mutable std::uint64_t m_cursorStart = 0;
    // Decoded lines, each in the slot of its number.
    struct Slot {
        std::size_t Line = static_cast<std::size_t>(-1);
        std::string Text;
        std::string_view View;
    };
    mutable std::unique_ptr<Slot[]> m_slots;
    // The long lines counted last: where each part starts, in bytes from
    // the line's start and in columns (one more entry: the line's end).
    struct LongLine {
        std::size_t Line = static_cast<std::size_t>(-1);
        Span Where;
        std::vector<std::uint64_t> Bytes;
        std::vector<std::uint64_t> Columns;
    };
    const LongLine* Long(std::size_t index) const;
    // Counts the parts of a long line into `line`; false when told to stop
    // before the end (`stop`, for the scan).
    bool CountParts(const Span& span, LongLine& line, const std::atomic<bool>* stop) const;
    // The scan counts the long lines it finds, a part at a time, beside the
    // window, and keeps them here, never changed once added; returns the
    // line's columns, or -1 when told to stop first.
    std::int64_t ScanLong(std::size_t index, const Span& span);
    mutable LongLine m_long[4];
    mutable std::size_t m_longNext = 0;
    mutable std::mutex m_scannedGuard;
    std::map<std::size_t, LongLine> m_scanned;
};

} // namespace tarnwick
