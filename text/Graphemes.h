#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace quillery {

// User-perceived characters (extended grapheme clusters, ICU, root locale).

// The number of grapheme clusters of the text.
qsizetype graphemeCount(QStringView text);

// Whether every unit of the text is a cluster of its own, as text below U+0300 without a CR LF is;
// false too for a text whose clusters only ICU's rules could tell. Looks at eight units at a time.
bool isClusterPerUnit(QStringView text);

// Whether the text has at least count clusters; looks at no more than the first count of them.
bool hasAtLeastGraphemes(QStringView text, qsizetype count);

// The UTF-16 offsets at which clusters start, followed by text.size(); {0} for an empty text.
std::vector<qsizetype> graphemeBoundaries(QStringView text);

// The UTF-16 length of the first count clusters of text (all of it when it has fewer; 0 for a
// count of zero or less).
qsizetype graphemePrefixLength(QStringView text, qsizetype count);

// Where the last count clusters of text begin (0 when it has fewer; text.size() for a count of
// zero or less).
qsizetype graphemeSuffixStart(QStringView text, qsizetype count);

// Walks the clusters of a text from its start, one at a time, in linear time. A cluster that
// starts with an ASCII character is found without ICU, the others by ICU's rules, so mostly-ASCII
// text walks fast. The text must outlive the walker; a walker belongs to one thread.
class GraphemeWalker {
public:
    explicit GraphemeWalker(QStringView text);
    ~GraphemeWalker();
    GraphemeWalker(const GraphemeWalker&) = delete;
    GraphemeWalker& operator=(const GraphemeWalker&) = delete;

    // Where the next cluster starts; text.size() once every cluster was visited.
    qsizetype position() const { return position_; }
    bool atEnd() const { return position_ >= text_.size(); }

    // Steps over the cluster at position() and returns its end (the new position). At the end,
    // stays there.
    qsizetype next()
    {
        // Printable ASCII before ASCII is a cluster of its own: the common case, kept inline.
        if (position_ + 1 < text_.size()) {
            const char16_t unit = text_[position_].unicode();
            if (unit >= 0x20 && unit < 0x7F && text_[position_ + 1].unicode() < 0x80)
                return ++position_;
        }
        position_ = endOfCluster();
        return position_;
    }

private:
    qsizetype endOfCluster();
    qsizetype endOfClusterWithIcu();

    QStringView text_;
    qsizetype position_ = 0;
    class IcuState;
    std::unique_ptr<IcuState> icu_;
};

} // namespace quillery
