#pragma once

#include "base/LargeBuffers.h"

#include <QString>
#include <QStringView>

#include <string>

namespace quillery {

// The lines of the line-based actions: a text split at every "\n", empty pieces kept. n line feeds
// give n + 1 lines, an empty text is one empty line, a text ending in "\n" has an empty last line,
// and a "\r" stays part of its line.

// Where the first line feed at or after from is, or end when there is none. Looks at eight units
// at a time.
const char16_t* findLineFeed(const char16_t* from, const char16_t* end);

// Calls visit(QStringView line) for each line in order. The views point into text.
template <typename Visit>
void forEachLine(QStringView text, Visit&& visit)
{
    const char16_t* start = text.utf16();
    const char16_t* const end = start + text.size();
    for (;;) {
        const char16_t* const lineFeed = findLineFeed(start, end);
        visit(QStringView(start, lineFeed));
        if (lineFeed == end)
            return;
        start = lineFeed + 1;
    }
}

// The number of lines: one more than the number of line feeds. Counts eight units at a time.
qsizetype lineCount(QStringView text);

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

// A LineJoiner that builds its text in the storage of the text its lines come from, so that a
// large text is never held twice. Each line appended must lie in source(), after every line
// appended before and after at least one unit that follows it: lines as forEachLine gives them
// (or parts of them), in order, some left out. A text shared with another holder is never changed:
// the lines are then put together in a new text, as LineJoiner does.
class InPlaceLineJoiner {
public:
    using Separation = LineJoiner::Separation;

    explicit InPlaceLineJoiner(QString&& text, Separation separation = Separation::betweenLines)
        : separation_(separation)
    {
        if (text.isDetached()) {
            text_ = std::move(text);
        } else {
            shared_ = std::move(text);
            reserveLarge(text_, shared_.size());
            text_.resize(shared_.size());
        }
        data_ = text_.data();
        source_ = shared_.isNull() ? QStringView(data_, text_.size()) : QStringView(shared_);
    }

    // The text the lines come from. A unit of it is overwritten only once every line that holds it
    // has been appended or passed over.
    QStringView source() const { return source_; }

    void append(QStringView line)
    {
        Q_ASSERT(line.data() >= source_.data() + written_ && line.data() + line.size() <= source_.data() + source_.size());
        if (separation_ == Separation::betweenLines ? lines_ > 0 : written_ > 0)
            data_[written_++] = u'\n';
        if (line.data() != data_ + written_)
            std::char_traits<char16_t>::move(reinterpret_cast<char16_t*>(data_ + written_), line.utf16(),
                                            std::size_t(line.size()));
        written_ += line.size();
        ++lines_;
    }

    qsizetype lineCount() const { return lines_; }
    qsizetype size() const { return written_; }
    QString take()
    {
        text_.truncate(written_);
        shared_ = QString();
        return std::move(text_);
    }

private:
    QString shared_; // the text the lines come from, when another holder shares it
    QString text_;
    QChar* data_ = nullptr;
    QStringView source_;
    qsizetype written_ = 0;
    qsizetype lines_ = 0;
    Separation separation_;
};

} // namespace quillery
