#pragma once

#include <gumbo.h>

#include <array>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <string_view>

namespace quillery::markup {

// An HTML document parsed by gumbo under a time limit.
//
// Every allocation of the parse comes from this object and is freed with it, in bulk: gumbo's own
// teardown recurses once per level of nesting, so a deeply nested document would overflow the
// stack there. Small blocks come from slabs with a free list per size, which suits gumbo's many
// short-lived buffers far better than the general allocator once the tree is large. The same
// bookkeeping lets a parse that runs past its time limit or out of memory be abandoned (gumbo has
// quadratic corners, such as thousands of nested block elements): the allocator jumps back out of
// gumbo, and everything the parse held goes with this object.
class HTMLTree {
public:
    enum class Outcome { parsed, timedOut, outOfMemory };

    explicit HTMLTree(std::chrono::milliseconds timeLimit);
    ~HTMLTree();
    HTMLTree(const HTMLTree&) = delete;
    HTMLTree& operator=(const HTMLTree&) = delete;

    // Parses UTF-8 HTML as a whole document. Call once.
    Outcome parse(std::string_view utf8);

    // The document node; only after parse() gave `parsed`.
    const GumboNode* document() const { return output_ ? output_->document : nullptr; }

private:
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kSmallLimit = 512;
    static constexpr std::size_t kSizeClasses = kSmallLimit / kGranule;
    static constexpr std::size_t kLargeClass = kSizeClasses;
    static constexpr std::size_t kSlabSize = 64 * 1024;

    // Before each small block; the size class is the word right before the payload.
    struct SmallHeader {
        std::size_t unused;
        std::size_t sizeClass;
    };
    // Before each large block, which has its own malloc allocation.
    struct LargeHeader {
        LargeHeader* previous;
        LargeHeader* next;
        std::size_t unused;
        std::size_t sizeClass; // kLargeClass
    };
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Slab {
        Slab* previous;
        std::size_t unused;
    };

    static void* allocate(void* tree, size_t size);
    static void deallocate(void* tree, void* pointer);
    void* allocateSmall(std::size_t sizeClass);
    void* allocateLarge(std::size_t size);
    [[noreturn]] void abandon(Outcome outcome);
    GumboOutput* parseOrJumpBack(const GumboOptions* options, std::string_view utf8);

    std::array<FreeBlock*, kSizeClasses> freeBlocks_{};
    Slab* slabs_ = nullptr;
    char* slabCursor_ = nullptr;
    char* slabEnd_ = nullptr;
    LargeHeader largeBlocks_{&largeBlocks_, &largeBlocks_, 0, kLargeClass}; // circular list

    std::chrono::steady_clock::time_point deadline_;
    unsigned allocationsSinceClockCheck_ = 0;
    Outcome abandonedWith_ = Outcome::parsed;
    std::jmp_buf jumpBack_;
    GumboOutput* output_ = nullptr;
};

} // namespace quillery::markup
