/*
 * Puts a prefix and a suffix around every non-empty line, for both Add Prefix and Add Suffix.
 * withAffixesOnNonEmptyLines first checks the output size against the run's limit, then tries
 * writtenInParallel, which sizes pieces of the text with sizeOf and writes them into the result
 * with write. If that gives no result, it falls back to the serial withAffixes. Add Prefix passes
 * an empty suffix; transformTaking moves the input into a local first, so the writer may release
 * it as the output is written.
 */
#include "actions/insert/TextActionAddPrefix.h"

#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/LinePieces.h"
#include "text/Lines.h"

#include <algorithm>

namespace quillery {

namespace {

// Serial writer. A line feed goes back between every pair of lines, so empty lines keep their
// place: "a\n\nb" with prefix "> " becomes "> a\n\n> b".
QString withAffixes(QStringView text, QStringView prefix, QStringView suffix, qsizetype reserve)
{
    QString result;
    result.reserve(reserve);
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (!first)
            result += u'\n';
        first = false;
        if (line.isEmpty())
            return;
        result += prefix;
        result += line;
        result += suffix;
    });
    return result;
}

} // namespace

QString withAffixesOnNonEmptyLines(const QString& text, QStringView prefix, QStringView suffix, const RunContext& context,
                                   TextAfterReading after)
{
    // With both affixes empty there is nothing to add.
    const qsizetype affixes = prefix.size() + suffix.size();
    if (affixes == 0)
        return text;
    // The line count is an upper bound on non-empty lines, so when it fits no exact count is
    // needed. For example, 1000 lines with a 3-unit affix are checked as 3000 extra units.
    qint64 nonEmpty = lineCount(text);
    if (!context.outputLimit().fits(nonEmpty, affixes, text.size())) {
        // Only when the bound fails are the non-empty lines counted one by one, which is the exact
        // need.
        nonEmpty = 0;
        forEachLine(text, [&](QStringView line) { nonEmpty += line.isEmpty() ? 0 : 1; });
        if (!context.outputLimit().fits(nonEmpty, affixes, text.size()))
            return context.reachedLimit(StepLimit::output, text);
    }
    // Pieces of a large text are sized, then written straight into the result.
    const auto sizeOf = [&](QStringView lines) {
        // A piece's size is its own length, line feeds included, plus one set of affixes per
        // non-empty line; write must fill exactly that.
        qsizetype size = lines.size();
        forEachLine(lines, [&](QStringView line) { size += line.isEmpty() ? 0 : affixes; });
        return size;
    };
    const auto write = [&](QStringView lines, char16_t* out, PagesReleasedBehind& reading) {
        const auto put = [&out](QStringView piece) { out = std::copy_n(piece.utf16(), piece.size(), out); };
        bool first = true;
        forEachLine(lines, [&](QStringView line) {
            if (!first)
                *out++ = u'\n';
            first = false;
            if (line.isEmpty())
                return;
            put(prefix);
            put(line);
            put(suffix);
            // Marks the input up to this line as read, so pages behind it can be given back when
            // the caller gave the text up.
            reading.readTo(line.utf16() + line.size());
        });
    };
    if (std::optional<QString> result = writtenInParallel(text, threadPool(context), sizeOf, write,
                                                          [&context] { return isSuperseded(context); }, after))
        return std::move(*result);
    // When the first check passed, nonEmpty is still the line count, so the reserve may exceed
    // what is written.
    return withAffixes(text, prefix, suffix, text.size() + qsizetype(nonEmpty) * affixes);
}

TextActionAddPrefix::TextActionAddPrefix() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionAddPrefix::transform(const QString& text, const RunContext& context)
{
    return withAffixesOnNonEmptyLines(text, options().prefix, {}, context);
}

QString TextActionAddPrefix::transformTaking(QString&& text, const RunContext& context)
{
    // Held in a local const, the input has this function as its only holder, which
    // afterReadingTaken needs.
    const QString input = std::move(text);
    return withAffixesOnNonEmptyLines(input, options().prefix, {}, context, afterReadingTaken(input));
}

} // namespace quillery
