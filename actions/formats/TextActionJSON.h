#pragma once

#include "engine/TextAction.h"
#include "text/OutputLimit.h"

#include <QStringView>

namespace quillery {

// What Beautify JSON gives for text it cannot lay out.
inline constexpr QStringView kNotValidJSONText = u"  --- Not valid JSON --- ";

// Beautify JSON: re-indents a JSON text. No options.
class TextActionJSON : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::JSON;

    TextActionJSON();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;

    // Parses the text and writes it back pretty-printed: two blanks per level, each member and
    // element on its own line, `"key" : value`, "/" as "\/", members in their input order, no final
    // line break. White space around the document is allowed. Only an object or an array is
    // accepted at the top level; anything else, the empty text included, gives kNotValidJSONText.
    // A result longer than outputLimit is not made: the text comes back unchanged.
    // Never fails outward and keeps no state, so any thread may call it.
    static QString beautify(const QString& text, qsizetype outputLimit = kOutputLimit);
    // The same for a text the caller gives up: it is freed once read, before the result is made,
    // and past the limit it comes back as read (a lone surrogate as U+FFFD).
    static QString beautify(QString&& text, qsizetype outputLimit = kOutputLimit);
};

} // namespace quillery
