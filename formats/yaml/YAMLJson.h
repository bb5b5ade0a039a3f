#pragma once

#include "base/Json.h"
#include "formats/yaml/YAMLLoader.h"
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
    };
    Outcome outcome = Outcome::empty;
    QString text;
    // The bound of the loader that a failed load stopped at (LoadResult::limit).
    std::optional<LoaderLimit> limit{};
};

// The one document of a YAML stream as json::write(*toJson(root), {.pretty = true}) writes it, as
// text. The elements of a top-level sequence (and of sequences in it, see SequenceSink) are
// converted and written as the loader finishes each one, so that the whole document is never held
// as nodes and as JSON values besides. Nothing, with passedLimit, when the JSON would be longer
// than the limit (writing stops there). Never throws.
LimitedText<JsonText> writeJsonText(QByteArrayView utf8, OutputLimit limit);

} // namespace quillery::yaml
