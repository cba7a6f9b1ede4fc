/*
 * Slows file reads to a set byte rate so that copy tests can watch a job while it is still
 * running. SlowService wraps a FileSystemService and passes every call through to it. The two
 * calls that hand back a BinaryFile, OpenBinary and ResumeReplace, have their result wrapped in a
 * SlowBinaryFile at the same rate. That file sleeps before each read and before each CopyTo, and
 * passes everything else through untimed. Factory turns an existing factory into one that wraps
 * each service it makes.
 */
#pragma once

#include "fs/FileSystemService.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace tarnwick::test {

// A file whose reads, and the copies it hands to the system, are held to
// `bytesPerSecond`, as on a slow stick or share; everything else is the
// wrapped file's.
class SlowBinaryFile final : public BinaryFile {
public:
    SlowBinaryFile(std::unique_ptr<BinaryFile> inner, double bytesPerSecond)
        : m_inner(std::move(inner))
        , m_rate(bytesPerSecond)
    {
    }
    std::size_t Read(std::uint64_t position, std::uint8_t* buffer, std::size_t count) override
    {
        // The wait is for the requested count and comes before the read, so a short read near the
        // end of the file is charged the full time.
        Wait(count);
        return m_inner->Read(position, buffer, count);
    }
    bool ReadByte(std::uint64_t position, std::uint8_t& byte) override
    {
        // At 1 MiB/s a single byte costs about 0.95 µs, so byte-by-byte reads are slowed too.
        Wait(1);
        return m_inner->ReadByte(position, byte);
    }
    // Writes are not slowed, so only the source side of a copy sets the pace.
    void Write(std::uint64_t position, const std::uint8_t* buffer, std::size_t count) override
    {
        m_inner->Write(position, buffer, count);
    }
    void WriteByte(std::uint64_t position, std::uint8_t byte) override { m_inner->WriteByte(position, byte); }
    bool Eof() const override { return m_inner->Eof(); }
    std::uint64_t Length() override { return m_inner->Length(); }
    void Close() override { m_inner->Close(); }
    // The system still copies (holes kept), after the time the bytes take.
    std::size_t CopyTo(BinaryFile& target, std::uint64_t position, std::size_t count) override
    {
        Wait(count);
        // When the target is also a wrapper, the wrapped file gets the target's inner file rather
        // than this wrapper. The copy is charged once, here, and not again on the target side.
        auto* slow = dynamic_cast<SlowBinaryFile*>(&target);
        return m_inner->CopyTo(slow ? *slow->m_inner : target, position, count);
    }
    std::string PartialName() const override { return m_inner->PartialName(); }
    void KeepPartial() override { m_inner->KeepPartial(); }
    void Sync() override { m_inner->Sync(); }
    void SetLength(std::uint64_t length) override { m_inner->SetLength(length); }
    void GiveIdentityTo(BinaryFile& target) override
    {
        // The same unwrapping as in CopyTo, so the wrapped file is given the target's inner file.
        auto* slow = dynamic_cast<SlowBinaryFile*>(&target);
        m_inner->GiveIdentityTo(slow ? *slow->m_inner : target);
    }
    bool ChangedSinceOpened() override { return m_inner->ChangedSinceOpened(); }

private:
    void Wait(std::size_t count) const
    {
        // The delay is count divided by rate, in seconds. For example, 65536 bytes at 2 MiB/s
        // (2097152 bytes per second) gives 0.03125 s, which is 31.25 ms.
        std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(count) / m_rate));
    }
    std::unique_ptr<BinaryFile> m_inner;
    double m_rate;
};

// A service whose binary files are slow (see SlowBinaryFile).
class SlowService final : public FileSystemService {
public:
    SlowService(std::unique_ptr<FileSystemService> inner, double bytesPerSecond)
        : m_inner(std::move(inner))
        , m_rate(bytesPerSecond)
    {
    }
    static FileSystemFactory Factory(FileSystemFactory inner, double bytesPerSecond)
    {
        // The inner factory is captured by value. Each call makes a new inner service and wraps
        // it, so every service the copy code creates is slowed.
        return [inner, bytesPerSecond]() -> std::unique_ptr<FileSystemService> {
            return std::make_unique<SlowService>(inner(), bytesPerSecond);
        };
    }

    // Lookups, whole-file copies, deletes and text files go to the wrapped service without any
    // delay.
    std::vector<std::shared_ptr<Drive>> Drives() override { return m_inner->Drives(); }
    std::shared_ptr<Drive> GetDrive(const std::string& drive) override { return m_inner->GetDrive(drive); }
    std::shared_ptr<Folder> GetFolder(const std::string& path) override { return m_inner->GetFolder(path); }
    std::shared_ptr<File> GetFile(const std::string& path) override { return m_inner->GetFile(path); }
    bool FileExists(const std::string& path) override { return m_inner->FileExists(path); }
    bool FolderExists(const std::string& path) override { return m_inner->FolderExists(path); }
    void CopyFile(const std::string& source, const std::string& destination, bool overwrite) override
    {
        m_inner->CopyFile(source, destination, overwrite);
    }
    void CopyFolder(const std::string& source, const std::string& destination, bool overwrite) override
    {
        m_inner->CopyFolder(source, destination, overwrite);
    }
    void DeleteFile(const std::string& path, bool force) override { m_inner->DeleteFile(path, force); }
    void DeleteFolder(const std::string& path, bool force) override { m_inner->DeleteFolder(path, force); }
    std::shared_ptr<Folder> CreateFolder(const std::string& path) override { return m_inner->CreateFolder(path); }
    std::unique_ptr<BinaryFile> OpenBinary(const std::string& path, BinaryAccess access) override
    {
        // Each file opened for binary access is slowed at this service's rate.
        return std::make_unique<SlowBinaryFile>(m_inner->OpenBinary(path, access), m_rate);
    }
    std::unique_ptr<TextInput> OpenTextInput(const std::string& path) override
    {
        return m_inner->OpenTextInput(path);
    }
    std::unique_ptr<TextOutput> OpenTextOutput(const std::string& path) override
    {
        return m_inner->OpenTextOutput(path);
    }
    std::unique_ptr<BinaryFile> ResumeReplace(const std::string& path, const std::string& partialName) override
    {
        // A file reopened to go on with a partial copy is slowed as well, so a resumed job keeps
        // the same pace as a fresh one.
        return std::make_unique<SlowBinaryFile>(m_inner->ResumeReplace(path, partialName), m_rate);
    }
    void DiscardPartial(const std::string& path, const std::string& partialName) override
    {
        m_inner->DiscardPartial(path, partialName);
    }
    std::string LocalPath(const std::string& path) override { return m_inner->LocalPath(path); }

private:
    std::unique_ptr<FileSystemService> m_inner;
    double m_rate;
};

} // namespace tarnwick::test
