#include "actions/insert/TextActionAddPrefix.h"

#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/LinePieces.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"

namespace quillery {

namespace {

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

QString withAffixesOnNonEmptyLines(const QString& text, QStringView prefix, QStringView suffix, std::string_view action,
                                   const RunContext& context)
{
    const qsizetype affixes = prefix.size() + suffix.size();
    if (affixes == 0)
        return text;
    qint64 nonEmpty = lineCount(text);
    if (!fitsOutputLimit(nonEmpty, affixes, text.size())) {
        nonEmpty = 0;
        forEachLine(text, [&](QStringView line) { nonEmpty += line.isEmpty() ? 0 : 1; });
        if (!fitsOutputLimit(nonEmpty, affixes, text.size()))
            return unchangedOverOutputLimit(text, action);
    }
    const auto piece = [&](QStringView lines) {
        return withAffixes(lines, prefix, suffix, lines.size() + lineCount(lines) * affixes);
    };
    if (std::optional<QString> result = mappedInParallel(text, threadPool(context), piece,
                                                         [&context] { return isSuperseded(context); }))
        return std::move(*result);
    return withAffixes(text, prefix, suffix, text.size() + qsizetype(nonEmpty) * affixes);
}

TextActionAddPrefix::TextActionAddPrefix() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionAddPrefix::transform(const QString& text, const RunContext& context)
{
    return withAffixesOnNonEmptyLines(text, options().prefix, {}, "Add Prefix", context);
}

} // namespace quillery
