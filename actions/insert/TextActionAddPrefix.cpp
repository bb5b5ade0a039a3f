#include "actions/insert/TextActionAddPrefix.h"

#include "text/Lines.h"
#include "text/OutputLimit.h"

namespace quillery {

QString withAffixesOnNonEmptyLines(const QString& text, QStringView prefix, QStringView suffix, std::string_view action)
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
    QString result;
    result.reserve(text.size() + qsizetype(nonEmpty) * affixes);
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

TextActionAddPrefix::TextActionAddPrefix() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionAddPrefix::transform(const QString& text, const RunContext&)
{
    return withAffixesOnNonEmptyLines(text, options().prefix, {}, "Add Prefix");
}

} // namespace quillery
