#pragma once

#include "fs/FileSystemService.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

// A file whose attributes, size, type and dates a test sets at will,
// including the compressed bit and values the disk cannot produce; each
// read or the write of the attributes can be made to fail with a number.
// Like the real service, a write changes read-only, hidden, system and
// archive only, and a failed write changes nothing.
class FakeFile final : public File {
public:
    std::string FilePath = "C:\\Docs\\report.txt";
    int Attrs = 0;
    std::uint64_t Bytes = 1536;
    std::string TypeName = "Text Document";
    // An empty date fails to read with 75 "Path/File access error".
    std::optional<DateTime> Created, Modified, Accessed;
    // Failures as error numbers; 0 for none.
    int PathFailure = 0;
    int ReadFailure = 0;
    int WriteFailure = 0;
    int SizeFailure = 0;
    int TypeFailure = 0;

    // Every value handed to SetAttributes that succeeded, in order.
    std::vector<int> Writes;
    int WriteCalls = 0;

    std::string Path() const override;
    std::string Name() const override;
    void SetName(const std::string& newName) override;
    int Attributes() const override;
    void SetAttributes(int attributes) override;
    std::uint64_t Size() const override;
    std::string Type() const override;
    DateTime DateCreated() const override;
    DateTime DateLastModified() const override;
    DateTime DateLastAccessed() const override;
};

} // namespace tarnwick::test
