#include "actions/lines/TextActionRemoveDuplicates.h"

#include "base/Logging.h"
#include "engine/RunContext.h"
#include "text/CanonicalKey.h"
#include "text/Lines.h"
#include "text/WordWalk.h"

#include <QSet>

#include <vector>

namespace quillery {

namespace {

// The keys seen so far, with the memory they take, so that a text of millions of different lines
// or words stops before its keys outgrow the working memory.
class SeenKeys {
public:
    explicit SeenKeys(qint64 memoryLimit) : memoryLimit_(memoryLimit) {}

    // Adds the key of text; whether it was not there before.
    bool insert(QStringView text)
    {
        QString key = canonicalKey(text);
        const qint64 keyBytes = kBytesPerKey + 2 * qint64(key.size());
        const qsizetype before = keys_.size();
        keys_.insert(std::move(key));
        if (keys_.size() == before)
            return false;
        bytes_ += keyBytes;
        return true;
    }

    [[nodiscard]] bool fitsMemoryLimit() const { return bytes_ <= memoryLimit_; }

private:
    // A key's string header and its place in the set, besides its characters.
    static constexpr qint64 kBytesPerKey = 64;

    QSet<QString> keys_;
    qint64 memoryLimit_;
    qint64 bytes_ = 0;
};

} // namespace

TextActionRemoveDuplicates::TextActionRemoveDuplicates() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionRemoveDuplicates::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionRemoveDuplicates::transformTaking(QString&& text, const RunContext& context)
{
    if (options().duplicatesType == RemoveDuplicatesType::duplicatesWords)
        return removeDuplicateWords(text, context);
    return removeDuplicateLines(std::move(text), context);
}

QString TextActionRemoveDuplicates::removeDuplicateLines(QString&& text, const RunContext& context, qint64 memoryLimit)
{
    // Which lines stay is decided before the text is rewritten in place, so that a text whose keys
    // would outgrow the working memory comes back whole.
    std::vector<bool> kept;
    {
        SeenKeys seen(memoryLimit);
        bool fits = true;
        forEachLine(text, [&](QStringView line) {
            if (!fits)
                return;
            kept.push_back(seen.insert(line));
            fits = seen.fitsMemoryLimit();
        });
        if (!fits)
            return context.reachedLimit(StepLimit::workingMemory, text);
    }
    InPlaceLineJoiner result(std::move(text), LineJoiner::Separation::onlyAfterText);
    std::size_t index = 0;
    forEachLine(result.source(), [&](QStringView line) {
        if (kept[index++])
            result.append(line);
    });
    return result.take();
}

QString TextActionRemoveDuplicates::removeDuplicateWords(const QString& text, const RunContext& context,
                                                         qint64 memoryLimit)
{
    SeenKeys seen(memoryLimit);
    bool fits = true;
    QString result;
    result.reserve(text.size());
    qsizetype index = 0;
    const QStringView tail = forEachWhitespaceSeparatedWord(text, [&](QStringView separators, QStringView word) {
        if (!fits)
            return;
        const bool isNew = seen.insert(word);
        fits = seen.fitsMemoryLimit();
        qCDebug(lcEngine) << "Remove Duplicates: word" << index << (isNew ? "kept" : "dropped with its separators")
                          << word.size() << "units";
        if (isNew) {
            result += separators;
            result += word;
        }
        ++index;
    });
    if (!fits)
        return context.reachedLimit(StepLimit::workingMemory, text);
    result += tail;
    return result;
}

} // namespace quillery
