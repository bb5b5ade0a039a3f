#pragma once

#include "engine/NewBadge.h"
#include "engine/TextAction.h"

#include <QStringView>

namespace quillery {

// What Beautify HTML gives when laying out fails: the parser gave up in time, or otherwise.
inline constexpr QStringView kHTMLTimedOutText = u"HTML error: the document is too large or too deeply nested to read in time";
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

    // The layout alone, without touching the "new" flag; a layout longer than the run's output
    // limit is not made: the text comes back unchanged and the step has reached the limit. Any
    // thread.
    static QString beautify(const QString& text, const RunContext& context);
};

} // namespace quillery
