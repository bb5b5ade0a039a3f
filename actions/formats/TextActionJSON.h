#pragma once

#include "engine/TextAction.h"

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
    // A result longer than the run's output limit is not made: the text comes back unchanged and
    // the step has reached the limit. A document nested deeper than the reader reads gives
    // kNotValidJSONText, and the step has reached that limit. Never fails outward and keeps no
    // state, so any thread may call it.
    static QString beautify(const QString& text, const RunContext& context);
    // The same for a text the caller gives up: it is freed once read, before the result is made.
    static QString beautify(QString&& text, const RunContext& context);
};

} // namespace quillery
