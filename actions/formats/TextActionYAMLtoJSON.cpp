#include "actions/formats/TextActionYAMLtoJSON.h"

#include "actions/formats/TextActionJSON.h"
#include "base/Json.h"
#include "formats/yaml/YAMLDumper.h"
#include "formats/yaml/YAMLJson.h"

namespace quillery {

TextActionYAMLtoJSON::TextActionYAMLtoJSON()
    : TextActionWithOptions(kind, displayName(kind))
{
}

QString TextActionYAMLtoJSON::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionYAMLtoJSON::transformTaking(QString&& text, const RunContext&)
{
    return options().conversion == YAMLType::toJson ? yamlToJson(std::move(text)) : jsonToYaml(std::move(text));
}

QString TextActionYAMLtoJSON::yamlToJson(const QString& yaml)
{
    return yamlToJson(QString(yaml));
}

QString TextActionYAMLtoJSON::yamlToJson(QString&& yaml)
{
    const QByteArray utf8 = yaml.toUtf8();
    yaml = QString();
    yaml::JsonText written = yaml::writeJsonText(utf8);
    switch (written.outcome) {
    case yaml::JsonText::Outcome::written:
    case yaml::JsonText::Outcome::failed:
        return std::move(written.text);
    case yaml::JsonText::Outcome::empty:
        return kNotValidYAMLText.toString();
    case yaml::JsonText::Outcome::noJsonForm:
        break;
    }
    return kNoJSONFormText.toString();
}

QString TextActionYAMLtoJSON::jsonToYaml(const QString& json)
{
    return jsonToYaml(QString(json));
}

QString TextActionYAMLtoJSON::jsonToYaml(QString&& json)
{
    // A lone surrogate reads as U+FFFD.
    const QByteArray utf8 = json::readableUtf8(json);
    json = QString();
    QString error;
    std::optional<QString> yaml = yaml::dumpJsonText(utf8, &error);
    if (yaml)
        return std::move(*yaml);
    return error.isEmpty() ? kNotValidJSONText.toString() : error;
}

} // namespace quillery
