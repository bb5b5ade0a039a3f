#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>

namespace quillery {

// Asks the system to back a large buffer with huge pages where it grants them on request: filling
// fresh memory a small page at a time can cost more than the work that fills it (tens of
// megabytes). Smaller buffers, and systems without the facility, are left as they are.
void adviseHugePages(void* data, std::size_t bytes);

// Gives the whole pages between begin and end back to the system now rather than when their buffer
// is freed, for a large buffer read once from front to back: what it makes then need not sit beside
// all of it. Only whole huge pages (2 MiB) go, so that the rest stays as fast to read. The pages
// read as zeros afterwards, so only for memory that nothing reads again. Returns where the pages
// given back end: the next call may start there; begin when none could go.
void* releasePages(void* begin, void* end);

// Gives back the pages of a buffer read once from front to back as the reading moves on, a few
// megabytes at a time (releasePages()), so that what is made from it need not sit beside all of
// it. Made without a buffer it gives nothing back, for a buffer that must stay whole.
class PagesReleasedBehind {
public:
    PagesReleasedBehind() = default;
    explicit PagesReleasedBehind(void* readFrom) : released_(static_cast<char*>(readFrom)) {}

    // Everything before position has been read for the last time.
    void readTo(const void* position)
    {
        if (!released_)
            return;
        const auto read = static_cast<const char*>(position) - released_;
        if (read >= kStep)
            released_ = std::max(released_, static_cast<char*>(releasePages(released_, released_ + read)));
    }

private:
    static constexpr std::ptrdiff_t kStep = std::ptrdiff_t(4) << 20;
    char* released_ = nullptr;
};

// string.reserve(size), with huge pages advised for a large buffer.
template <typename String>
void reserveLarge(String& string, qsizetype size)
{
    string.reserve(size);
    adviseHugePages(string.data(), std::size_t(string.capacity()) * sizeof(*string.data()));
}

// string.resize(size), with room grown by half again at least, so that a string lengthened a
// piece at a time is copied a bounded number of times (resize alone may allocate just enough).
template <typename String>
void resizeGrowing(String& string, qsizetype size)
{
    if (size > string.capacity())
        string.reserve(std::max(size, string.capacity() + string.capacity() / 2));
    string.resize(size);
}

} // namespace quillery
