#pragma once

#include "engine/TextAction.h"

#include <QStringView>

namespace quillery {

// What XML → JSON gives when the JSON it made cannot be written: it nests deeper than the JSON
// writer goes, a limit the step has then reached.
inline constexpr QStringView kCouldNotGenerateValidJSONText = u"  --- Could not generate valid JSON --- ";

// XML → JSON: converts an XML text to pretty-printed JSON. Its options panel is the shared one for
// actions without options.
class TextActionXMLtoJSON : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::XMLtoJSON;

    TextActionXMLtoJSON();

    QString transform(const QString& text, const RunContext& context) override;

    // Cleans the text like Beautify XML, reads and converts it in one pass (xml::convertToJSON) and
    // writes the JSON in Beautify JSON's layout. The failure texts are Beautify XML's, and
    // kCouldNotGenerateValidJSONText. As with Beautify XML, past the run's output limit or one of
    // the reader's bounds the text comes back unchanged. Never fails outward and keeps no state, so
    // any thread may call it.
    static QString convert(const QString& text, const RunContext& context);
};

} // namespace quillery
