#pragma once

#include <atomic>
#include <cstdint>

namespace tarnwick {

// Shared between a long copy or delete running on a thread of its own and
// the window that started it: the operation adds what it has done, the
// window reads it for its progress and asks it to stop. The operation looks
// at the request between blocks of a copy and between files; a stopped
// operation fails with 18 "User interrupt occurred", having left things as
// a failure at that point leaves them.
class OperationWatch {
public:
    void Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // Bytes the operation has to copy in all, once it knows (0 until then).
    std::uint64_t BytesTotal() const { return m_bytesTotal.load(std::memory_order_relaxed); }
    void SetBytesTotal(std::uint64_t bytes) { m_bytesTotal.store(bytes, std::memory_order_relaxed); }
    std::uint64_t BytesDone() const { return m_bytesDone.load(std::memory_order_relaxed); }
    void AddBytes(std::uint64_t bytes) { m_bytesDone.fetch_add(bytes, std::memory_order_relaxed); }
    // Files (and folders) a delete has removed; files a folder copy has copied.
    std::uint64_t FilesDone() const { return m_filesDone.load(std::memory_order_relaxed); }
    void AddFile() { m_filesDone.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<std::uint64_t> m_bytesTotal{0};
    std::atomic<std::uint64_t> m_bytesDone{0};
    std::atomic<std::uint64_t> m_filesDone{0};
};

} // namespace tarnwick
