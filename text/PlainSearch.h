#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillery {

// Finding a text inside another the way a reader sees characters, as the app's plain (non-regex)
// searches do:
//   - canonically equivalent texts are equal ("é" precomposed equals "e" + U+0301);
//   - an occurrence starts and ends on character (grapheme-cluster) boundaries of the searched
//     text, so "e" is not found inside "é" and a letter is not found without the accent that sits
//     on it; a line feed counts as a character of its own, also after "\r", so that "\n" is found
//     in CR LF text like the line actions see it;
//   - the case-insensitive variant compares after full case folding ("STRASSE" finds "straße");
//   - an empty needle is never found (but is a prefix of every text).
// Occurrences are non-overlapping, left to right. Every operation runs in time linear in the
// searched text plus the needle.
//
// A PlainSearch keeps scratch space between calls: use one per thread.
class PlainSearch {
public:
    struct Match {
        qsizetype start = 0; // UTF-16 offsets into the searched text
        qsizetype end = 0;
    };

    // How texts are compared. Runs of characters that cannot combine with their neighbours take a
    // fast path that looks up their canonical (and folded) forms; the full comparison walks every
    // character. Both find the same occurrences; fullOnly exists to test that.
    enum class Comparison { fastWhereEquivalent, fullOnly };

    explicit PlainSearch(QStringView needle, Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive,
                         Comparison comparison = Comparison::fastWhereEquivalent);
    ~PlainSearch();
    PlainSearch(const PlainSearch&) = delete;
    PlainSearch& operator=(const PlainSearch&) = delete;

    bool needleIsEmpty() const;

    // Calls visit for each occurrence in order; visit returns false to stop.
    void forEachMatch(QStringView text, const std::function<bool(Match)>& visit);

    std::optional<Match> firstMatch(QStringView text);
    bool isFoundIn(QStringView text) { return firstMatch(text).has_value(); }

    // Whether text begins with the needle, character by character. True for an empty needle.
    bool isPrefixOf(QStringView text);

    // text with every occurrence replaced by replacement (inserted as it is).
    QString replaceAll(QStringView text, QStringView replacement);
    // The same, or nothing when there is no occurrence.
    std::optional<QString> replacedIfFound(QStringView text, QStringView replacement);
    // The same in text's own storage as far as each replacement fits in what it replaces (a text
    // shared with another holder is copied, never changed); false, text untouched, when there is no
    // occurrence.
    bool replaceAllInPlace(QString& text, QStringView replacement);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// One-off forms of the searches above.
bool plainContains(QStringView text, QStringView needle, Qt::CaseSensitivity cs = Qt::CaseSensitive);
bool plainStartsWith(QStringView text, QStringView needle, Qt::CaseSensitivity cs = Qt::CaseSensitive);
QString plainReplaceAll(QStringView text, QStringView needle, QStringView replacement,
                        Qt::CaseSensitivity cs = Qt::CaseSensitive);
// The same; without an occurrence, text itself is the result (shared, not copied).
QString plainReplaceAll(const QString& text, QStringView needle, QStringView replacement,
                        Qt::CaseSensitivity cs = Qt::CaseSensitive);
// The same for a text the caller gives up, replaced in its own storage (see replaceAllInPlace).
QString plainReplaceAll(QString&& text, QStringView needle, QStringView replacement,
                        Qt::CaseSensitivity cs = Qt::CaseSensitive);

} // namespace quillery
