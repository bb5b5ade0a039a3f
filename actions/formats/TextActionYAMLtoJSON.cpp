#include "actions/formats/TextActionYAMLtoJSON.h"

#include "actions/formats/TextActionJSON.h"
#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "formats/yaml/YAMLDumper.h"
#include "formats/yaml/YAMLJson.h"

namespace quillery {

TextActionYAMLtoJSON::TextActionYAMLtoJSON()
    : TextActionWithOptions(kind, displayName(kind))
{
}

QString TextActionYAMLtoJSON::transform(const QString& text, const RunContext& context)
{
    const qsizetype limit = context.outputLimit();
    return options().conversion == YAMLType::toJson ? yamlToJson(text, limit) : jsonToYaml(text, limit);
}

QString TextActionYAMLtoJSON::transformTaking(QString&& text, const RunContext& context)
{
    const qsizetype limit = context.outputLimit();
    return options().conversion == YAMLType::toJson ? yamlToJson(std::move(text), limit) : jsonToYaml(std::move(text), limit);
}

namespace {

// The result for YAML in UTF-8; nothing when it would pass the limit.
std::optional<QString> jsonOfYaml(const QByteArray& utf8, qsizetype outputLimit)
{
    yaml::JsonText written = yaml::writeJsonText(utf8, outputLimit);
    switch (written.outcome) {
    case yaml::JsonText::Outcome::written:
    case yaml::JsonText::Outcome::failed:
        return std::move(written.text);
    case yaml::JsonText::Outcome::empty:
        return kNotValidYAMLText.toString();
    case yaml::JsonText::Outcome::noJsonForm:
        break;
    case yaml::JsonText::Outcome::passedLimit:
        return std::nullopt;
    }
    return kNoJSONFormText.toString();
}

// The result for JSON in UTF-8; nothing when it would pass the limit.
std::optional<QString> yamlOfJson(const QByteArray& utf8, qsizetype outputLimit)
{
    QString error;
    bool passedLimit = false;
    std::optional<QString> yaml = yaml::dumpJsonText(utf8, &error, outputLimit, &passedLimit);
    if (yaml)
        return std::move(*yaml);
    if (passedLimit)
        return std::nullopt;
    return error.isEmpty() ? kNotValidJSONText.toString() : error;
}

constexpr std::string_view kToJson = "YAML to JSON";
constexpr std::string_view kToYaml = "JSON to YAML";

// A text given up, as the conversion read it, for an output past the limit.
QString unchangedAsRead(const QByteArray& utf8, std::string_view action, qsizetype outputLimit)
{
    return unchangedOverOutputLimit(decodeUtf8Strictly(utf8, ByteOrderMark::keep).value_or(QString()), action, outputLimit);
}

} // namespace

QString TextActionYAMLtoJSON::yamlToJson(const QString& yaml, qsizetype outputLimit)
{
    std::optional<QString> json = jsonOfYaml(yaml.toUtf8(), outputLimit);
    return json ? std::move(*json) : unchangedOverOutputLimit(yaml, kToJson, outputLimit);
}

QString TextActionYAMLtoJSON::yamlToJson(QString&& yaml, qsizetype outputLimit)
{
    const QByteArray utf8 = yaml.toUtf8();
    yaml = QString();
    std::optional<QString> json = jsonOfYaml(utf8, outputLimit);
    return json ? std::move(*json) : unchangedAsRead(utf8, kToJson, outputLimit);
}

QString TextActionYAMLtoJSON::jsonToYaml(const QString& json, qsizetype outputLimit)
{
    // A lone surrogate reads as U+FFFD.
    std::optional<QString> yaml = yamlOfJson(json::readableUtf8(json), outputLimit);
    return yaml ? std::move(*yaml) : unchangedOverOutputLimit(json, kToYaml, outputLimit);
}

QString TextActionYAMLtoJSON::jsonToYaml(QString&& json, qsizetype outputLimit)
{
    const QByteArray utf8 = json::readableUtf8(json);
    json = QString();
    std::optional<QString> yaml = yamlOfJson(utf8, outputLimit);
    return yaml ? std::move(*yaml) : unchangedAsRead(utf8, kToYaml, outputLimit);
}

} // namespace quillery
