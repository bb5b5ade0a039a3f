#include "actions/insert/TextActionAddSuffix.h"

#include "actions/insert/TextActionAddPrefix.h"

namespace quillery {

TextActionAddSuffix::TextActionAddSuffix() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionAddSuffix::transform(const QString& text, const RunContext& context)
{
    return withAffixesOnNonEmptyLines(text, {}, options().suffix, "Add Suffix", context);
}

} // namespace quillery
