#pragma once

#include "engine/NewBadge.h"
#include "engine/TextAction.h"
#include "text/OutputLimit.h"

#include <QStringView>

namespace quillery {

// What Beautify HTML gives when laying out fails without a message of the parser.
inline constexpr QStringView kHTMLErrorText = u"-error-";

// Beautify HTML: parses the text as an HTML document and writes it back indented by two blanks per
// level (see markup::beautifyHTML), the plain doctype as "<!DOCTYPE html>". No options. A recently
// added kind: its "new" flag is cleared by its runs, though new actions do not show the badge.
class TextActionHTMLBeautify : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::htmlBeautify;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isTextActionHTMLBeautifyNew", true};

    TextActionHTMLBeautify();

    QString transform(const QString& text, const RunContext& context) override;

    // The layout alone, without touching the "new" flag; a layout longer than outputLimit is not
    // made and the text comes back unchanged. Any thread.
    static QString beautify(const QString& text, qsizetype outputLimit = kOutputLimit);
};

} // namespace quillery
