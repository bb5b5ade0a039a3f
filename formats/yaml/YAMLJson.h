#pragma once

#include "base/Json.h"
#include "formats/yaml/YAMLNode.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillery::yaml {

// A loaded node as JSON: nothing for what JSON cannot hold (a key that is not text, a timestamp,
// binary data, NaN or an infinity). Recursion is bounded by the loader's nesting limit.
[[nodiscard]] std::optional<json::Json> toJson(Node&& node);

struct JsonText {
    enum class Outcome {
        written,    // text holds the JSON
        empty,      // the stream holds no document
        failed,     // text holds the loader's message
        noJsonForm, // the document is not a mapping or sequence, or holds what toJson() refuses
        passedLimit, // the JSON would be longer than the unit limit
    };
    Outcome outcome = Outcome::empty;
    QString text;
};

// The one document of a YAML stream as json::write(*toJson(root), {.pretty = true}) writes it, as
// text. The elements of a top-level sequence (and of sequences in it, see SequenceSink) are
// converted and written as the loader finishes each one, so that the whole document is never held
// as nodes and as JSON values besides. JSON longer than unitLimit UTF-16 units is not written
// (writing stops there). Never throws.
[[nodiscard]] JsonText writeJsonText(QByteArrayView utf8, qsizetype unitLimit = json::kNoUnitLimit);

} // namespace quillery::yaml
