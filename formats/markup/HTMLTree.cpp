#include "formats/markup/HTMLTree.h"

#include <cstddef>
#include <cstdlib>

namespace quillery::markup {

namespace {

// How many allocations may pass between two looks at the clock.
constexpr unsigned kAllocationsPerClockCheck = 256;

} // namespace

HTMLTree::HTMLTree(std::chrono::milliseconds timeLimit) : deadline_(std::chrono::steady_clock::now() + timeLimit) {}

HTMLTree::~HTMLTree()
{
    Block* block = blocks_.next;
    while (block != &blocks_) {
        Block* next = block->next;
        std::free(block);
        block = next;
    }
}

void* HTMLTree::allocate(void* userdata, size_t size)
{
    // The header before each payload keeps the payload at malloc's own alignment.
    static_assert(sizeof(Block) % alignof(std::max_align_t) == 0);
    auto* tree = static_cast<HTMLTree*>(userdata);
    if (++tree->allocationsSinceClockCheck_ >= kAllocationsPerClockCheck) {
        tree->allocationsSinceClockCheck_ = 0;
        if (std::chrono::steady_clock::now() > tree->deadline_)
            tree->abandon(Outcome::timedOut);
    }
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!block)
        tree->abandon(Outcome::outOfMemory);
    block->previous = &tree->blocks_;
    block->next = tree->blocks_.next;
    tree->blocks_.next->previous = block;
    tree->blocks_.next = block;
    return block + 1;
}

void HTMLTree::deallocate(void*, void* pointer)
{
    if (!pointer)
        return;
    Block* block = static_cast<Block*>(pointer) - 1;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
}

void HTMLTree::abandon(Outcome outcome)
{
    abandonedWith_ = outcome;
    // Only gumbo's C frames lie between here and parseOrJumpBack(); they own nothing but blocks of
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
    options.userdata = this;
    // Errors are not reported, so none are kept.
    options.max_errors = 0;
    output_ = parseOrJumpBack(&options, utf8);
    if (!output_)
        return abandonedWith_ == Outcome::parsed ? Outcome::outOfMemory : abandonedWith_;
    return Outcome::parsed;
}

} // namespace quillery::markup
