#include "base/LargeBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quillery {

void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::size_t kLarge = std::size_t(4) << 20;
    if (bytes < kLarge)
        return;
    static const std::uintptr_t pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Outwards to whole pages: a large buffer is a mapping of its own, and advising all of it keeps
    // it one mapping, which growing it later can then move instead of copying. The pages around a
    // smaller buffer are only given the same advice.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data) & ~(pageSize - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes + pageSize - 1) & ~(pageSize - 1);
    // Only advice: where it is refused, the buffer works the same with small pages.
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace quillery
