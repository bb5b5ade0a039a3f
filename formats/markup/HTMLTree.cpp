/*
 * Gives gumbo its allocator and deallocator for one parse, reaching the tree through the userdata
 * pointer. Requests of up to kSmallLimit bytes are rounded up to a multiple of kGranule and carved
 * from 64 KiB slabs, or reused from a free list per size class; larger ones get their own malloc
 * block, linked into a circular list. Each block keeps its size class in the word right before its
 * payload, which is how deallocate tells the two kinds apart. On timeout or a failed malloc the
 * allocator records the outcome and longjmps back to parseOrJumpBack, and parse reports it; the
 * destructor frees all slabs and large blocks at once.
 */
#include "formats/markup/HTMLTree.h"

#include <cstdlib>

namespace quillery::markup {

namespace {

// How many allocations may pass between two looks at the clock.
constexpr unsigned kAllocationsPerClockCheck = 256;

} // namespace

// The deadline is fixed here, so the time limit counts from construction, not from parse().
HTMLTree::HTMLTree(std::chrono::milliseconds timeLimit) : deadline_(std::chrono::steady_clock::now() + timeLimit) {}

HTMLTree::~HTMLTree()
{
    for (Slab* slab = slabs_; slab;) {
        Slab* previous = slab->previous;
        std::free(slab);
        slab = previous;
    }
    // The sentinel largeBlocks_ is a member and not allocated, so the walk stops on reaching it
    // rather than freeing it.
    for (LargeHeader* block = largeBlocks_.next; block != &largeBlocks_;) {
        LargeHeader* next = block->next;
        std::free(block);
        block = next;
    }
}

void* HTMLTree::allocate(void* userdata, size_t size)
{
    // The headers keep every payload at malloc's own alignment.
    static_assert(sizeof(SmallHeader) % alignof(std::max_align_t) == 0 && sizeof(LargeHeader) % alignof(std::max_align_t) == 0 &&
                  sizeof(Slab) % alignof(std::max_align_t) == 0 && kGranule % alignof(std::max_align_t) == 0);
    auto* tree = static_cast<HTMLTree*>(userdata);
    // The clock is read once every 256 allocations, so a parse may run past its deadline by up to
    // 255 allocations' work.
    if (++tree->allocationsSinceClockCheck_ >= kAllocationsPerClockCheck) {
        tree->allocationsSinceClockCheck_ = 0;
        if (std::chrono::steady_clock::now() > tree->deadline_)
            tree->abandon(Outcome::timedOut);
    }
    // Class (size - 1) / 16: sizes 1 to 16 give class 0, 17 to 32 give class 1, and 512 gives
    // class 31, the last of the 32 free lists; size 0 gets a 16-byte block of class 0.
    if (size <= kSmallLimit)
        return tree->allocateSmall(size == 0 ? 0 : (size - 1) / kGranule);
    return tree->allocateLarge(size);
}

void* HTMLTree::allocateSmall(std::size_t sizeClass)
{
    // A freed block is reused, last in, first out; its payload holds the FreeBlock link.
    if (FreeBlock* reused = freeBlocks_[sizeClass]) {
        freeBlocks_[sizeClass] = reused->next;
        return reused;
    }
    // For example, class 1 takes 16 + 32 = 48 bytes; when the current slab has less left, its tail
    // is left unused and a new slab is started.
    const std::size_t blockSize = sizeof(SmallHeader) + (sizeClass + 1) * kGranule;
    if (std::size_t(slabEnd_ - slabCursor_) < blockSize) {
        auto* slab = static_cast<Slab*>(std::malloc(kSlabSize));
        if (!slab)
            abandon(Outcome::outOfMemory);
        slab->previous = slabs_;
        slabs_ = slab;
        slabCursor_ = reinterpret_cast<char*>(slab + 1);
        slabEnd_ = reinterpret_cast<char*>(slab) + kSlabSize;
    }
    auto* header = reinterpret_cast<SmallHeader*>(slabCursor_);
    header->sizeClass = sizeClass;
    slabCursor_ += blockSize;
    return header + 1;
}

void* HTMLTree::allocateLarge(std::size_t size)
{
    auto* block = static_cast<LargeHeader*>(std::malloc(sizeof(LargeHeader) + size));
    if (!block)
        abandon(Outcome::outOfMemory);
    // sizeClass is the last word of both header kinds, so deallocate reads it at the same place
    // for small and large blocks.
    block->sizeClass = kLargeClass;
    block->previous = &largeBlocks_;
    block->next = largeBlocks_.next;
    largeBlocks_.next->previous = block;
    largeBlocks_.next = block;
    return block + 1;
}

void HTMLTree::deallocate(void* userdata, void* pointer)
{
    if (!pointer)
        return;
    auto* tree = static_cast<HTMLTree*>(userdata);
    const std::size_t sizeClass = static_cast<const std::size_t*>(pointer)[-1];
    if (sizeClass == kLargeClass) {
        LargeHeader* block = static_cast<LargeHeader*>(pointer) - 1;
        block->previous->next = block->next;
        block->next->previous = block->previous;
        std::free(block);
        return;
    }
    // A small block never goes back to malloc: it waits on its class's free list, and its memory
    // returns only when the slabs are freed.
    auto* freed = static_cast<FreeBlock*>(pointer);
    freed->next = tree->freeBlocks_[sizeClass];
    tree->freeBlocks_[sizeClass] = freed;
}

void HTMLTree::abandon(Outcome outcome)
{
    // Recorded before the jump, since parse() learns the outcome only from this field.
    abandonedWith_ = outcome;
    // Only gumbo's C frames lie between here and parseOrJumpBack(); they own nothing but memory of
    // this tree, which the destructor frees.
    std::longjmp(jumpBack_, 1);
}

GumboOutput* HTMLTree::parseOrJumpBack(const GumboOptions* options, std::string_view utf8)
{
    // Nothing with a destructor lives in this frame: abandon() jumps back into it.
    if (setjmp(jumpBack_) != 0)
        return nullptr;
    return gumbo_parse_with_options(options, utf8.data(), utf8.size());
}

HTMLTree::Outcome HTMLTree::parse(std::string_view utf8)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &HTMLTree::allocate;
    options.deallocator = &HTMLTree::deallocate;
    // With this as userdata, allocate and deallocate receive the tree they serve.
    options.userdata = this;
    // Errors are not reported, so none are kept.
    options.max_errors = 0;
    output_ = parseOrJumpBack(&options, utf8);
    // A null result with no abandon recorded means gumbo itself gave up; it is reported as
    // outOfMemory.
    if (!output_)
        return abandonedWith_ == Outcome::parsed ? Outcome::outOfMemory : abandonedWith_;
    return Outcome::parsed;
}

} // namespace quillery::markup
