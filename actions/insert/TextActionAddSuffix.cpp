#include "actions/insert/TextActionAddSuffix.h"

#include "actions/insert/TextActionAddPrefix.h"

namespace quillery {

TextActionAddSuffix::TextActionAddSuffix() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionAddSuffix::transform(const QString& text, const RunContext&)
{
    return withAffixesOnNonEmptyLines(text, {}, options().suffix, "Add Suffix");
}

} // namespace quillery
