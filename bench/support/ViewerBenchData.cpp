/*
 * Writes the input files for the viewer benchmarks into given paths, each generated
 * deterministically from a loop index. The sizes come from the constants in the header, and the
 * formats differ as follows. CR LF text is read whole. LF text is 4 GB. Lines with a chosen ending
 * or no ending fill 256 MiB. Words come with blanks, and the photo is a JPEG. Files written
 * through stdio are gathered into blocks of about 8 MiB before each write, and a failed open or
 * close ends the process with exit code 2.
 */
#include "bench/support/ViewerBenchData.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace tarnwick::bench {

void MakeWords(const std::string& path, bool oneLine)
{
    std::ofstream out(path, std::ios::binary);
    std::string words;
    long written = 0;
    // The loop stops at the first word that brings the total to 6,000,000 or more, so the file can
    // run past that by up to one word.
    for (long i = 0; written < 6'000'000; ++i) {
        // Word numbers wrap at 100,000. Unless oneLine is set, every tenth word (i ending in 9) is
        // followed by CR LF instead of a blank.
        words = "word" + std::to_string(i % 100000) + ((i % 10 == 9 && !oneLine) ? "\r\n" : " ");
        out << words;
        written += static_cast<long>(words.size());
    }
}

void MakeText(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (long i = 0; i < Lines; ++i) {
        line = "line " + std::to_string(i) + " of the benchmark text, ";
        // Padding to 48 bytes plus CR LF makes every line exactly 50 bytes. A prefix longer than
        // 48 bytes would be cut off here.
        line.resize(LineBytes - 2, 'x');
        line += "\r\n";
        out << line;
    }
}

void MakeBigText(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::exit(2);
    std::string block;
    char line[BigLineBytes + 1];
    for (long i = 0; i < BigLines; ++i) {
        // Each line padded to its size, ending in LF.
        const int used = std::snprintf(line, sizeof line, "line %08ld of the big benchmark text, ", i);
        std::memset(line + used, 'x', static_cast<std::size_t>(BigLineBytes - 1 - used));
        line[BigLineBytes - 1] = '\n';
        block.append(line, BigLineBytes);
        if (block.size() >= (8 << 20)) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    // Writes the lines that are still buffered after the last full block.
    std::fwrite(block.data(), 1, block.size(), out);
    if (std::fclose(out) != 0)
        std::exit(2);
}

void MakeEndsText(const std::string& path, const char* end)
{
    constexpr std::size_t Size = 256u << 20;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::exit(2);
    std::string block;
    if (*end == '\0') {
        block = "caf\xE9 ";
        block.resize(8 << 20, 'a');
        // 32 blocks of 8 MiB make exactly 256 MiB. Only the first block starts with the Latin-1
        // text, because each later block is all 'a'.
        for (std::size_t written = 0; written < Size; written += block.size()) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.assign(block.size(), 'a');
        }
    } else {
        std::string line;
        for (std::size_t i = 0, written = 0; written < Size; ++i) {
            line = "line " + std::to_string(i) + " of the line end benchmark, ";
            line.resize(64 - std::strlen(end), 'x');
            line += end;
            block += line;
            // Lines are 64 bytes and both 8 MiB and 256 MiB are multiples of 64. That means blocks
            // flush at exactly 8 MiB and the file ends at exactly 256 MiB, which is 4,194,304
            // lines.
            if (block.size() >= (8 << 20) || written + block.size() >= Size) {
                std::fwrite(block.data(), 1, block.size(), out);
                written += block.size();
                block.clear();
            }
        }
    }
    if (std::fclose(out) != 0)
        std::exit(2);
}

void MakePhoto(const std::string& path)
{
    QImage photo(8160, 6120, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x * 255 / photo.width(), y * 255 / photo.height(), (x ^ y) & 0xFF);
    }
    // Saves as JPEG at quality 85. If the save fails, the message goes to stderr and the benchmark
    // exits with code 2.
    if (!photo.save(QString::fromStdString(path), "JPEG", 85)) {
        std::fprintf(stderr, "the photo could not be made\n");
        std::exit(2);
    }
}

} // namespace tarnwick::bench
