#pragma once

#include <string>

// The files the viewer benchmark loads, made in its temporary folder.
namespace tarnwick::bench {

// The text read whole: 1,000,000 lines of 50 bytes ending in CR LF.
inline constexpr long Lines = 1'000'000;
inline constexpr int LineBytes = 50;

// The big text: 4 GB of 40,000,000 lines, shown from a map of the file.
inline constexpr long BigLines = 40'000'000;
inline constexpr int BigLineBytes = 100;

// 6 MB of words with blanks: once as one line, once as lines of about 60 bytes.
void MakeWords(const std::string& path, bool oneLine);
// The text read whole.
void MakeText(const std::string& path);
// The big text, each line padded to its size and ending in LF.
void MakeBigText(const std::string& path);
// 256 MB of lines of 64 bytes ending in `end`, or (with no end) one line,
// Latin-1: "caf\xE9 " and then letters.
void MakeEndsText(const std::string& path, const char* end);
// A photo of 8160 x 6120 pixels, as a phone of fifty megapixels takes.
void MakePhoto(const std::string& path);

} // namespace tarnwick::bench
