#include "actions/lines/TextActionRemoveDuplicates.h"

#include "base/Logging.h"
#include "text/CanonicalKey.h"
#include "text/Lines.h"
#include "text/WordWalk.h"

#include <QSet>

namespace quillery {

namespace {

// Adds the key of text to seen; whether it was not there before.
bool isFirstOccurrence(QSet<QString>& seen, QStringView text)
{
    const qsizetype before = seen.size();
    seen.insert(canonicalKey(text));
    return seen.size() != before;
}

} // namespace

TextActionRemoveDuplicates::TextActionRemoveDuplicates() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionRemoveDuplicates::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionRemoveDuplicates::transformTaking(QString&& text, const RunContext&)
{
    if (options().duplicatesType == RemoveDuplicatesType::duplicatesWords)
        return removeDuplicateWords(text);
    return removeDuplicateLines(std::move(text));
}

QString TextActionRemoveDuplicates::removeDuplicateLines(QString&& text)
{
    QSet<QString> seen;
    InPlaceLineJoiner result(std::move(text), LineJoiner::Separation::onlyAfterText);
    forEachLine(result.source(), [&](QStringView line) {
        if (isFirstOccurrence(seen, line))
            result.append(line);
    });
    return result.take();
}

QString TextActionRemoveDuplicates::removeDuplicateWords(const QString& text)
{
    QSet<QString> seen;
    QString result;
    result.reserve(text.size());
    qsizetype index = 0;
    const QStringView tail = forEachWhitespaceSeparatedWord(text, [&](QStringView separators, QStringView word) {
        const bool isNew = isFirstOccurrence(seen, word);
        qCDebug(lcEngine) << "Remove Duplicates: word" << index << (isNew ? "kept" : "dropped with its separators")
                          << word.size() << "units";
        if (isNew) {
            result += separators;
            result += word;
        }
        ++index;
    });
    result += tail;
    return result;
}

} // namespace quillery
