#include "fs/MappedFile.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/FolderChain.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace tarnwick {

namespace {

// Another program may cut a mapped file short (a log truncated by its
// rotation) and reading the map past its new end would then kill the
// process with SIGBUS. The maps in use are listed here, where the signal's
// handler finds them: a page of one that can no longer be read is replaced
// with a page of zeros, so the program reads zeros there and goes on; the
// map's slot notes it, and the map tells a file cut short (its size shrank)
// from any other failure to read (a bad sector, a share's error). Slots are claimed and cleared with
// atomics only, as a signal handler may read them at any moment.
struct MapSlot {
    std::atomic<std::uintptr_t> Start{0};
    std::atomic<std::uintptr_t> End{0};
    // Set once a page of the map could not be read and reads as zeros.
    std::atomic<bool> Faulted{false};
    // The lowest address of a page that could not be read, and how many could not.
    std::atomic<std::uintptr_t> FirstFault{UINTPTR_MAX};
    std::atomic<std::uint64_t> Pages{0};
};
constexpr std::size_t MapSlots = 64;
MapSlot g_maps[MapSlots];
struct sigaction g_previous {};
std::uintptr_t g_page = 4096; // read before the handler is installed

void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (MapSlot& slot : g_maps) {
        const std::uintptr_t start = slot.Start.load(std::memory_order_acquire);
        if (start == 0 || address < start || address >= slot.End.load(std::memory_order_acquire))
            continue;
        const std::uintptr_t page = address & ~(g_page - 1);
        void* at = reinterpret_cast<void*>(page);
        if (mmap(at, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            std::uintptr_t first = slot.FirstFault.load(std::memory_order_relaxed);
            while (page < first && !slot.FirstFault.compare_exchange_weak(first, page, std::memory_order_acq_rel)) {
            }
            slot.Pages.fetch_add(1, std::memory_order_relaxed);
            slot.Faulted.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not a map of ours: whatever handled the signal before does.
    if (g_previous.sa_flags & SA_SIGINFO && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler) {
        g_previous.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
}

MapSlot* ListMap(const char* data, std::uint64_t size)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previous);
    });
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    for (MapSlot& slot : g_maps) {
        std::uintptr_t free = 0;
        if (slot.Start.compare_exchange_strong(free, start)) {
            slot.Faulted.store(false, std::memory_order_release);
            slot.FirstFault.store(UINTPTR_MAX, std::memory_order_release);
            slot.Pages.store(0, std::memory_order_release);
            slot.End.store(start + size, std::memory_order_release);
            return &slot;
        }
    }
    return nullptr; // more maps than slots: this one is not guarded
}

class DiskMappedFile final : public MappedFile {
public:
    DiskMappedFile(UniqueFd fd, std::uint64_t size, const std::string& diskPath) : m_fd(std::move(fd)), m_size(size)
    {
        if (size == 0)
            return;
        void* at = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, m_fd.Get(), 0);
        if (at == MAP_FAILED)
            throw ErrorFromErrno(errno);
        m_data = static_cast<const char*>(at);
        m_slot = ListMap(m_data, m_size);
        if (m_slot)
            MakeInjectedFaults(diskPath);
    }
    ~DiskMappedFile() override
    {
        if (m_slot) {
            m_slot->End.store(0, std::memory_order_release);
            m_slot->Start.store(0, std::memory_order_release);
        }
        if (m_data)
            munmap(const_cast<char*>(m_data), static_cast<std::size_t>(m_size));
    }

    std::string_view Bytes() const override { return {m_data ? m_data : "", static_cast<std::size_t>(m_size)}; }

    void Release(std::uint64_t offset, std::uint64_t length) const override
    {
        if (!m_data || offset >= m_size)
            return;
        // Whole pages only: a page partly outside the range may still be in use.
        const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const std::uint64_t start = (offset + page - 1) / page * page;
        const std::uint64_t end = std::min(offset + length, m_size) / page * page;
        if (end > start)
            madvise(const_cast<char*>(m_data) + start, static_cast<std::size_t>(end - start), MADV_DONTNEED);
    }

    void ReadsInOrder(bool inOrder) const override
    {
        if (m_data)
            madvise(const_cast<char*>(m_data), static_cast<std::size_t>(m_size),
                    inOrder ? MADV_SEQUENTIAL : MADV_NORMAL);
    }

    bool Intact() const override
    {
        struct stat info {};
        return fstat(m_fd.Get(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= m_size;
    }

    bool Faulted() const override { return m_slot && m_slot->Faulted.load(std::memory_order_acquire); }

    std::uint64_t FaultedAt() const override
    {
        const std::uintptr_t first = m_slot ? m_slot->FirstFault.load(std::memory_order_acquire) : UINTPTR_MAX;
        return first == UINTPTR_MAX ? UINT64_MAX : first - reinterpret_cast<std::uintptr_t>(m_data);
    }

    std::uint64_t FaultedPages() const override
    {
        return m_slot ? m_slot->Pages.load(std::memory_order_relaxed) : 0;
    }

private:
    // The blocks a test made unreadable fail as a disk's bad sectors do: a
    // read of a page there raises SIGBUS. They are mapped over with a file
    // of no bytes, every page of which lies past its end.
    void MakeInjectedFaults(const std::string& diskPath)
    {
        UniqueFd empty;
        for (std::uint64_t offset = 0; offset < m_size;) {
            const ReadFault fault = InjectedReadFault(diskPath, offset, m_size - offset);
            if (fault.Code == 0)
                return;
            if (!empty.Valid())
                empty = UniqueFd(memfd_create("tarnwick-unreadable", MFD_CLOEXEC));
            const std::uint64_t end = std::min(m_size, (fault.At / ReadFaultBlock + 1) * ReadFaultBlock);
            if (empty.Valid())
                mmap(const_cast<char*>(m_data) + fault.At, static_cast<std::size_t>(end - fault.At), PROT_READ,
                     MAP_SHARED | MAP_FIXED, empty.Get(), 0);
            offset = end;
        }
    }

    UniqueFd m_fd;
    std::uint64_t m_size;
    const char* m_data = nullptr;
    MapSlot* m_slot = nullptr;
};

} // namespace

std::unique_ptr<MappedFile> MapFileOnDisk(const std::string& diskPath)
{
    if (int fault = InjectedFault(FaultPoint::Look, diskPath))
        throw ErrorFromErrno(fault);
    UniqueFd fd(open(diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid())
        throw ErrorFromErrno(errno);
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw PlatformError(PathFileAccessError);
    return std::make_unique<DiskMappedFile>(std::move(fd), static_cast<std::uint64_t>(info.st_size), diskPath);
}

} // namespace tarnwick
