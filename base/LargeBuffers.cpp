#include "base/LargeBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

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
