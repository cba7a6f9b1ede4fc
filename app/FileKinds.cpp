/*
 * Decides what a click on a file offers from its name and turns attribute bits into the label's
 * words. FileExtension takes a name's last four bytes in lower case, and ClassifyFile compares
 * them with fixed tables, each later match replacing the View request of an earlier one.
 * AttributeWords reads its bits through AttributeCascade.
 */
#include "app/FileKinds.h"

#include "common/AttributeCascade.h"
#include "toolkit/Picture.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarnwick {

namespace {

template <std::size_t N>
bool OneOf(const std::string& extension, const std::array<std::string_view, N>& extensions)
{
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

constexpr std::array<std::string_view, 3> RunKinds{".exe", ".bat", ".com"};
// Four-letter extensions are written without the dot because the comparison takes the last four
// bytes: "x.jpeg" gives "jpeg".
constexpr std::array<std::string_view, 6> PictureKinds{".bmp", ".gif", ".jpg", "jpeg", ".wmf", ".ico"};
constexpr std::array<std::string_view, 5> TextKinds{".txt", ".ini", ".log", ".bat", ".inf"};
constexpr std::array<std::string_view, 2> HtmlKinds{".htm", "html"};
constexpr std::array<std::string_view, 14> MediaKinds{".mp3", ".mpg", "mpeg", ".mp4", ".avi", ".wav", ".m1v",
                                                      ".aif", "aiff", ".wma", ".wmv", ".mp2", ".mid", ".rmi"};

} // namespace

std::string FileExtension(const std::string& name)
{
    // Every extension of the table is plain ASCII, so counting bytes finds
    // the same matches as counting characters.
    if (name.size() <= 3)
        return "";
    // Example: "Notes.TXT" gives ".TXT", lowered to ".txt"; "ab.c" gives the whole name "ab.c".
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        // Only A to Z are lowered, so bytes of a non-UTF-8 or non-ASCII name pass through
        // unchanged.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return extension;
}

FileKind ClassifyFile(const std::string& name, bool browserFound, bool playerFound)
{
    const std::string extension = FileExtension(name);
    FileKind kind;
    // ".bat" is in both the run and the text tables, so a batch file gets Run and also the "TXT "
    // request.
    kind.Run = OneOf(extension, RunKinds);
    // Besides the table's picture kinds, every picture type the image plugins read.
    if (OneOf(extension, PictureKinds) || (!extension.empty() && IsPictureName(name)))
        kind.Request = "PIC ";
    if (OneOf(extension, TextKinds))
        kind.Request = "TXT ";
    if (browserFound && OneOf(extension, HtmlKinds))
        kind.Request = "HTM ";
    // The media test comes last, so with a player found it overrides any request set above.
    if (playerFound && OneOf(extension, MediaKinds))
        kind.Request = "MED ";
    return kind;
}

std::string AttributeWords(std::int64_t attributes)
{
    const CascadedAttributes bits = AttributeCascade(attributes);
    std::string words;
    // The words come in a fixed order, each followed by a space: Archive, System, Hidden,
    // Read-Only. No bits set gives "".
    if (bits.Archive)
        words += "Archive ";
    if (bits.System)
        words += "System ";
    if (bits.Hidden)
        words += "Hidden ";
    if (bits.ReadOnly)
        words += "Read-Only ";
    return words;
}

} // namespace tarnwick
