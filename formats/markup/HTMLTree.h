#pragma once

#include <gumbo.h>

#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <memory>
#include <string_view>

namespace quillery::markup {

// An HTML document parsed by gumbo under a time limit.
//
// Every allocation of the parse goes through this object and is freed with it, by walking a list:
// gumbo's own teardown recurses once per level of nesting, so a deeply nested document would
// overflow the stack there. The same bookkeeping lets a parse that runs past its time limit or out
// of memory be abandoned (gumbo has quadratic corners, such as thousands of nested block
// elements): the allocator jumps back out of gumbo, and the tree's memory goes with this object.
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
    struct Block {
        Block* previous;
        Block* next;
    };

    static void* allocate(void* tree, size_t size);
    static void deallocate(void* tree, void* pointer);
    [[noreturn]] void abandon(Outcome outcome);
    GumboOutput* parseOrJumpBack(const GumboOptions* options, std::string_view utf8);

    Block blocks_{&blocks_, &blocks_}; // circular list of live allocations
    std::chrono::steady_clock::time_point deadline_;
    unsigned allocationsSinceClockCheck_ = 0;
    Outcome abandonedWith_ = Outcome::parsed;
    std::jmp_buf jumpBack_;
    GumboOutput* output_ = nullptr;
};

} // namespace quillery::markup
