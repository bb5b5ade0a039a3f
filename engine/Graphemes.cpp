#include "engine/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace quillery {

namespace {

// Making a break iterator loads rules, so each thread keeps the ones it made for later walkers.
// A pool rather than one iterator, so that two walkers alive at once on a thread never share one.
std::vector<std::unique_ptr<icu::BreakIterator>>& iteratorPool()
{
    thread_local std::vector<std::unique_ptr<icu::BreakIterator>> pool;
    return pool;
}

std::unique_ptr<icu::BreakIterator> takeIterator()
{
    auto& pool = iteratorPool();
    if (!pool.empty()) {
        std::unique_ptr<icu::BreakIterator> iterator = std::move(pool.back());
        pool.pop_back();
        return iterator;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

// Characters that join the cluster before them whatever it is (grapheme rules GB9 and GB9a).
bool extendsCluster(UChar32 c)
{
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK:
        return true;
    default:
        return false;
    }
}

} // namespace

class GraphemeWalker::IcuState {
public:
    explicit IcuState(QStringView text) : iterator_(takeIterator())
    {
        if (!iterator_)
            return;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&utext_, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
        iterator_->setText(&utext_, status);
        if (U_FAILURE(status))
            iterator_.reset();
    }

    ~IcuState()
    {
        utext_close(&utext_);
        if (iterator_)
            iteratorPool().push_back(std::move(iterator_));
    }

    icu::BreakIterator* iterator() const { return iterator_.get(); }

private:
    UText utext_ = UTEXT_INITIALIZER;
    std::unique_ptr<icu::BreakIterator> iterator_;
};

GraphemeWalker::GraphemeWalker(QStringView text) : text_(text) {}

GraphemeWalker::~GraphemeWalker() = default;

qsizetype GraphemeWalker::next()
{
    const qsizetype size = text_.size();
    if (position_ >= size)
        return position_;
    const char16_t unit = text_[position_].unicode();
    if (unit >= 0x80) {
        position_ = endOfClusterWithIcu();
        return position_;
    }
    qsizetype end = position_ + 1;
    if (unit == u'\r') {
        // CR LF is one cluster; nothing else joins a CR.
        if (end < size && text_[end] == u'\n')
            ++end;
    } else if (unit >= 0x20 && unit != 0x7F) {
        // A printable ASCII character is never a prepend, emoji or regional indicator, so only
        // extending characters can join it. Controls end their cluster at once.
        while (end < size && text_[end].unicode() >= 0x80) {
            char32_t c = text_[end].unicode();
            qsizetype width = 1;
            if (QChar::isHighSurrogate(c) && end + 1 < size && text_[end + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text_[end], text_[end + 1]);
                width = 2;
            }
            if (!extendsCluster(UChar32(c)))
                break;
            end += width;
        }
    }
    position_ = end;
    return end;
}

qsizetype GraphemeWalker::endOfClusterWithIcu()
{
    if (!icu_)
        icu_ = std::make_unique<IcuState>(text_);
    if (icu::BreakIterator* iterator = icu_->iterator()) {
        const int32_t end = iterator->following(int32_t(position_));
        if (end != icu::BreakIterator::DONE && end > position_)
            return end;
        return text_.size();
    }
    // Without ICU's rules, fall back to code points rather than failing.
    if (text_[position_].isHighSurrogate() && position_ + 1 < text_.size() && text_[position_ + 1].isLowSurrogate())
        return position_ + 2;
    return position_ + 1;
}

qsizetype graphemeCount(QStringView text)
{
    GraphemeWalker walker(text);
    qsizetype count = 0;
    while (!walker.atEnd()) {
        walker.next();
        ++count;
    }
    return count;
}

std::vector<qsizetype> graphemeBoundaries(QStringView text)
{
    std::vector<qsizetype> boundaries{0};
    GraphemeWalker walker(text);
    while (!walker.atEnd())
        boundaries.push_back(walker.next());
    return boundaries;
}

qsizetype graphemePrefixLength(QStringView text, qsizetype count)
{
    GraphemeWalker walker(text);
    for (qsizetype i = 0; i < count && !walker.atEnd(); ++i)
        walker.next();
    return walker.position();
}

qsizetype graphemeSuffixStart(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.size();
    const qsizetype total = graphemeCount(text);
    if (count >= total)
        return 0;
    return graphemePrefixLength(text, total - count);
}

} // namespace quillery
