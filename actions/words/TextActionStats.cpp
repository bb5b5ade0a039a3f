#include "actions/words/TextActionStats.h"

#include "text/CanonicalKey.h"
#include "text/CaseMapping.h"
#include "text/Graphemes.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"
#include "text/WordWalk.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace quillery {

TextActionStats::TextActionStats() : TextAction(kind, displayName(kind)) { markWithoutOptions(*this); }

QString TextActionStats::transform(const QString& text, const RunContext&)
{
    const QString lowered = lowerCased(text);
    const std::vector<QStringView> words = splitIntoWords(lowered);

    struct Entry {
        QStringView word; // as it first occurs
        qsizetype count = 0;
    };
    std::vector<Entry> entries; // in order of first occurrence
    QHash<QString, std::size_t> entryOfKey;
    for (const QStringView word : words) {
        QString key = canonicalKey(word);
        const auto found = entryOfKey.constFind(key);
        if (found == entryOfKey.constEnd()) {
            entryOfKey.insert(std::move(key), entries.size());
            entries.push_back({word, 1});
        } else {
            ++entries[*found].count;
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.count > b.count; });

    QString report = QStringLiteral("Total Characters: %1\nTotal Lines: %2\nTotal Words: %3\nUnique Words: %4\n\n"
                                    "\nWord (Count)\n--------------------")
                         .arg(graphemeCount(text))
                         .arg(lineCount(text))
                         .arg(words.size())
                         .arg(entries.size());
    qsizetype size = report.size();
    for (const Entry& entry : entries)
        size += entry.word.size() + 24; // "\n", " (", the count and ")"
    if (!fitsOutputLimit(size))
        return unchangedOverOutputLimit(text, "Text Statistics");
    report.reserve(size);
    for (const Entry& entry : entries) {
        report += u'\n';
        report += entry.word;
        report += u" (";
        report += QString::number(entry.count);
        report += u')';
    }
    return report;
}

} // namespace quillery
