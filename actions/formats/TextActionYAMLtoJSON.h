#pragma once

#include "engine/TextActionWithOptions.h"

#include <QStringView>

namespace quillery {

// The direction of JSON ↔ YAML. Stored as the raw value.
enum class YAMLType : int {
    toJson = 0, // YAML in, pretty-printed JSON out
    toYAML = 1, // JSON in, YAML out
};

inline constexpr int kYAMLTypeCount = 2;

struct TextActionYAMLtoJSONOptions {
    YAMLType conversion = YAMLType::toYAML;

    friend bool operator==(const TextActionYAMLtoJSONOptions&, const TextActionYAMLtoJSONOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Conversion", &TextActionYAMLtoJSONOptions::conversion, kYAMLTypeCount},
    };
};

// What YAML → JSON gives for a stream without a document, and for a document that has no JSON form.
inline constexpr QStringView kNotValidYAMLText = u"-- not valid YAML -- ";
inline constexpr QStringView kNoJSONFormText = u"-- not valid --";

// Converts YAML to JSON or JSON to YAML.
//   - YAML → JSON: one YAML 1.1 document (see yaml::loadDocument) written in Beautify JSON's layout,
//     mapping order kept. A top level that is not a mapping or sequence, a key that is not text, a
//     timestamp, binary data, NaN or an infinity has no JSON form. Errors of the YAML text come out
//     as the loader's one-line message; so does a document past one of the loader's bounds (its
//     nesting, what its aliases copy), a limit the step has then reached.
//   - JSON → YAML: an object or array (anything else is "  --- Not valid JSON --- ", as is one
//     nested deeper than the reader reads, a limit the step has then reached) written as a YAML
//     document with sorted keys; null becomes the text "<null>", numbers beyond 64 bits keep their
//     digits.
class TextActionYAMLtoJSON : public TextActionWithOptions<TextActionYAMLtoJSONOptions> {
public:
    static constexpr TextActionType kind = TextActionType::yaml;

    TextActionYAMLtoJSON();

    QString transform(const QString& text, const RunContext& context) override;
    // Gives the input up once read, so that it is not held beside the result.
    QString transformTaking(QString&& text, const RunContext& context) override;

    // The two conversions; they keep no state, so any thread may call them. A result longer than
    // the run's output limit is not made: the text comes back unchanged and the step has reached
    // the limit.
    static QString yamlToJson(const QString& yaml, const RunContext& context);
    static QString yamlToJson(QString&& yaml, const RunContext& context);
    static QString jsonToYaml(const QString& json, const RunContext& context);
    static QString jsonToYaml(QString&& json, const RunContext& context);
};

} // namespace quillery
