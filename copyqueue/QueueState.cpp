/*
 * Saves the copy queue as text and reads it back. FormatQueue writes a heading line, then one
 * tab-separated line per job, escaping every text field so that tabs and line ends inside paths
 * cannot split a line. ReadQueue checks the heading and picks the field count for that version. It
 * hands each complete line to ReadJob, which splits it with Fields, unescapes the text and parses
 * the numbers. A line that fails is counted in Unread and does not stop the read.
 */
#include "copyqueue/QueueState.h"

#include <charconv>
#include <cstdio>

namespace tarnwick {

namespace {

constexpr const char* Heading = "tarnwick copy queue 2";
// The queue before jobs knew their volumes: read as well, without them.
constexpr const char* FirstHeading = "tarnwick copy queue 1";

// Percent-escapes the characters that separate fields and lines, and '%'.
std::string Escape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char code[4];
            // Each escaped character becomes '%' and two uppercase hex digits, so a tab (0x09)
            // becomes "%09"; code holds those three characters plus the terminator.
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool Unescape(const std::string& text, std::string& plain)
{
    plain.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain += text[i];
            continue;
        }
        unsigned value = 0;
        // Exactly two hex digits must follow '%': a '%' near the end, or "%G1", fails the whole
        // field rather than passing through.
        if (i + 2 >= text.size()
            || std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr != text.data() + i + 3)
            return false;
        plain += static_cast<char>(value);
        // Together with the loop's ++i, this skips both hex digits.
        i += 2;
    }
    return true;
}

template <typename Number>
bool ReadNumber(const std::string& text, Number& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole field must be the number, so "12x", an empty field, or "-1" for an unsigned field
    // all fail.
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // A line with n tabs gives n+1 fields, so "a\t\tb" gives "a", "", "b", and an empty line gives
    // one empty field.
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

} // namespace

std::string FormatQueue(const std::vector<SavedJob>& jobs)
{
    std::string text = std::string(Heading) + "\n";
    for (const SavedJob& job : jobs) {
        // Ten fields, in the order ReadJob reads them: the keyword, the state, the source, the
        // destination, size, modified, next, partial, source volume, and destination volume.
        text += "job\t" + std::string(job.Paused ? "paused" : "waiting") + "\t" + Escape(job.Source) + "\t"
                + Escape(job.Dest) + "\t" + std::to_string(job.Size) + "\t" + std::to_string(job.Modified) + "\t"
                + std::to_string(job.Next) + "\t" + Escape(job.Partial) + "\t" + Escape(job.SourceVolume) + "\t"
                + Escape(job.DestVolume) + "\n";
    }
    return text;
}

namespace {

bool ReadJob(const std::string& line, SavedJob& job, std::size_t fieldCount)
{
    // A NUL is in no path and no number this program writes.
    if (line.find('\0') != std::string::npos)
        return false;
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != fieldCount || fields[0] != "job" || (fields[1] != "paused" && fields[1] != "waiting"))
        return false;
    job.Paused = fields[1] == "paused";
    // Only version 2 lines carry volumes; a version 1 job keeps them empty.
    if (fieldCount > 8 && (!Unescape(fields[8], job.SourceVolume) || !Unescape(fields[9], job.DestVolume)))
        return false;
    // Next must be at least 1 because positions are 1-based. The NUL checks come after unescaping,
    // because "%00" decodes to a NUL.
    return Unescape(fields[2], job.Source) && Unescape(fields[3], job.Dest) && ReadNumber(fields[4], job.Size)
           && ReadNumber(fields[5], job.Modified) && ReadNumber(fields[6], job.Next) && job.Next != 0
           && Unescape(fields[7], job.Partial) && !job.Source.empty() && !job.Dest.empty()
           && job.Source.find('\0') == std::string::npos && job.Dest.find('\0') == std::string::npos
           && job.Partial.find('\0') == std::string::npos;
}

} // namespace

QueueRead ReadQueue(const std::string& text)
{
    QueueRead read;
    const std::size_t headingEnd = text.find('\n');
    // Text with no line end has no heading, so it is not Known.
    const std::string heading = headingEnd == std::string::npos ? std::string() : text.substr(0, headingEnd);
    if (heading != Heading && heading != FirstHeading) {
        read.Known = false;
        return read;
    }
    const std::size_t fieldCount = heading == Heading ? 10 : 8;
    // Every line FormatQueue writes ends with a line end: a last line
    // without one was cut short.
    for (std::size_t start = headingEnd + 1; start < text.size();) {
        std::size_t end = text.find('\n', start);
        const bool cut = end == std::string::npos;
        if (cut)
            end = text.size();
        SavedJob job;
        if (!cut && ReadJob(text.substr(start, end - start), job, fieldCount))
            read.Jobs.push_back(std::move(job));
        else
            ++read.Unread;
        // A final '\n' moves start to the text's size, which ends the loop without counting an
        // empty line; an empty line in the middle is counted as Unread.
        start = end + 1;
    }
    return read;
}

std::vector<SavedJob> ParseQueue(const std::string& text)
{
    return ReadQueue(text).Jobs;
}

} // namespace tarnwick
