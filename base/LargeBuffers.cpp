#include "base/LargeBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quillery {

namespace {

std::uintptr_t pageSize()
{
    static const std::uintptr_t size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::size_t kLarge = std::size_t(4) << 20;
    if (bytes < kLarge)
        return;
    const std::uintptr_t pageSize = quillery::pageSize();
    // Outwards to whole pages: a large buffer is a mapping of its own, and advising all of it keeps
    // it one mapping, which growing it later can then move instead of copying. The pages around a
    // smaller buffer are only given the same advice.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data) & ~(pageSize - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes + pageSize - 1) & ~(pageSize - 1);
    // Only advice: where it is refused, the buffer works the same with small pages.
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

std::optional<std::string> tunablesWithHugePageHeap(const char* tunables, std::string_view thpModes)
{
    // Granted always, huge pages need no asking; never, asking changes nothing.
    if (thpModes.find("[madvise]") == std::string_view::npos)
        return std::nullopt;
    constexpr std::string_view kHugePageHeap = "glibc.malloc.hugetlb";
    const std::string_view current = tunables ? tunables : "";
    // Whatever the environment says of it stands.
    if (current.find(kHugePageHeap) != std::string_view::npos)
        return std::nullopt;
    std::string wanted(current);
    if (!wanted.empty())
        wanted += ':';
    wanted += kHugePageHeap;
    wanted += "=1";
    return wanted;
}

bool requestHugePageHeap()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    std::string modes;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), modes);
    const std::optional<std::string> tunables = tunablesWithHugePageHeap(std::getenv("GLIBC_TUNABLES"), modes);
    return tunables && ::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) == 0;
#else
    // A sanitizer's allocator takes no glibc tunables.
    return false;
#endif
}

void restartWithHugePageHeap(char* argv[])
{
    // By its own path, not /proc/self/exe: the process takes its name from the file it starts.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && requestHugePageHeap())
        ::execv(self.c_str(), argv);
}

void* releasePages(void* begin, void* end)
{
    // Inwards to whole huge pages: the pages around them hold memory still in use, and giving back
    // part of a huge page splits it into small ones, which makes reading on from it far slower.
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t pageSize = std::max(quillery::pageSize(), kHugePage);
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t stop = reinterpret_cast<std::uintptr_t>(end) & ~(pageSize - 1);
    if (stop <= start)
        return begin;
    // Where it is refused the pages stay until the buffer goes, as they would have anyway.
    ::madvise(reinterpret_cast<void*>(start), stop - start, MADV_DONTNEED);
    return reinterpret_cast<void*>(stop);
}

} // namespace quillery
