#pragma once

#include "base/LargeBuffers.h"

#include <QString>
#include <QStringView>

namespace quillery {

// The lines of the line-based actions: a text split at every "\n", empty pieces kept. n line feeds
// give n + 1 lines, an empty text is one empty line, a text ending in "\n" has an empty last line,
// and a "\r" stays part of its line.

// Calls visit(QStringView line) for each line in order. The views point into text.
template <typename Visit>
void forEachLine(QStringView text, Visit&& visit)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            visit(text.sliced(start));
            return;
        }
        visit(text.sliced(start, end - start));
        start = end + 1;
    }
}

// The number of lines: one more than the number of line feeds.
inline qsizetype lineCount(QStringView text) { return text.count(u'\n') + 1; }

// Builds a text from lines, putting "\n" between them (none before the first or after the last).
// No line appended gives the empty text.
//
// With Separation::onlyAfterText, "\n" goes before a line only once the text built so far is
// non-empty: empty lines at the start leave nothing behind, while later empty lines keep their
// line break ("", "", "a", "", "b" give "a\n\nb").
class LineJoiner {
public:
    enum class Separation { betweenLines, onlyAfterText };

    explicit LineJoiner(qsizetype expectedSize = 0, Separation separation = Separation::betweenLines)
        : separation_(separation)
    {
        reserveLarge(text_, expectedSize);
    }

    void append(QStringView line)
    {
        if (separation_ == Separation::betweenLines ? lines_ > 0 : !text_.isEmpty())
            text_ += u'\n';
        text_ += line;
        ++lines_;
    }

    // The number of lines appended (with onlyAfterText, also those that left nothing behind).
    qsizetype lineCount() const { return lines_; }
    // The UTF-16 length of the text built so far.
    qsizetype size() const { return text_.size(); }
    QString take() { return std::move(text_); }

private:
    QString text_;
    qsizetype lines_ = 0;
    Separation separation_;
};

} // namespace quillery
