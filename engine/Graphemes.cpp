#include "engine/Graphemes.h"


#include <unicode/brkiter.h>

#include <memory>

namespace quillery {

namespace {

// Making a break iterator loads rules; each thread keeps one and points it at new texts.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

template <typename Visit>
void forEachBoundary(const QString& text, Visit visit)
{
    icu::BreakIterator* iterator = characterIterator();
    if (!iterator) {
        // Without ICU's rules, fall back to code points rather than failing.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
                visit(i);
        }
        visit(text.size());
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    iterator->setText(utext, status);
    for (int32_t boundary = iterator->first(); boundary != icu::BreakIterator::DONE; boundary = iterator->next())
        visit(boundary);
    utext_close(utext);
}

} // namespace

qsizetype graphemeCount(const QString& text)
{
    qsizetype boundaries = 0;
    forEachBoundary(text, [&](qsizetype) { ++boundaries; });
    return boundaries - 1;
}

std::vector<qsizetype> graphemeBoundaries(const QString& text)
{
    std::vector<qsizetype> boundaries;
    forEachBoundary(text, [&](qsizetype boundary) { boundaries.push_back(boundary); });
    return boundaries;
}

} // namespace quillery
