/*
 * Runs Add Suffix. Both transforms hand the suffix, with an empty prefix, to
 * withAffixesOnNonEmptyLines; transformTaking first moves the input into a local so that the
 * writer may release it while writing.
 */
#include "actions/insert/TextActionAddSuffix.h"

#include "actions/insert/TextActionAddPrefix.h"

namespace quillery {

TextActionAddSuffix::TextActionAddSuffix() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionAddSuffix::transform(const QString& text, const RunContext& context)
{
    return withAffixesOnNonEmptyLines(text, {}, options().suffix, context);
}

QString TextActionAddSuffix::transformTaking(QString&& text, const RunContext& context)
{
    const QString input = std::move(text);
    return withAffixesOnNonEmptyLines(input, {}, options().suffix, context, afterReadingTaken(input));
}

} // namespace quillery
