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
    return options().conversion == YAMLType::toJson ? yamlToJson(text, context) : jsonToYaml(text, context);
}

QString TextActionYAMLtoJSON::transformTaking(QString&& text, const RunContext& context)
{
    return options().conversion == YAMLType::toJson ? yamlToJson(std::move(text), context)
                                                    : jsonToYaml(std::move(text), context);
}

namespace {

// The limit of the run that a bound of the loader stands for.
StepLimit stepLimitOf(yaml::LoaderLimit limit)
{
    switch (limit) {
    case yaml::LoaderLimit::nesting:
        return StepLimit::nesting;
    case yaml::LoaderLimit::aliasExpansion:
        break;
    }
    return StepLimit::checkingWork;
}

// The result for YAML in UTF-8; nothing, with passedLimit, when it would pass the limit. The
// loader's message when it stopped at one of its bounds, which the step has then reached.
LimitedText<QString> jsonOfYaml(const QByteArray& utf8, const RunContext& context)
{
    LimitedText<yaml::JsonText> written = yaml::writeJsonText(utf8, context.outputLimit());
    if (!written.text)
        return LimitedText<QString>::overLimit();
    switch (written.text->outcome) {
    case yaml::JsonText::Outcome::failed:
        if (written.text->limit)
            return {context.reachedLimit(stepLimitOf(*written.text->limit), std::move(written.text->text))};
        [[fallthrough]];
    case yaml::JsonText::Outcome::written:
        return {std::move(written.text->text)};
    case yaml::JsonText::Outcome::empty:
        return {kNotValidYAMLText.toString()};
    case yaml::JsonText::Outcome::noJsonForm:
        break;
    }
    return {kNoJSONFormText.toString()};
}

// The result for JSON in UTF-8; nothing, with passedLimit, when it would pass the limit. JSON
// nested deeper than the reader reads is not valid to it, and the step has reached that limit.
LimitedText<QString> yamlOfJson(const QByteArray& utf8, const RunContext& context)
{
    QString error;
    json::ReadFailure failure = json::ReadFailure::invalid;
    LimitedText<QString> yaml = yaml::dumpJsonText(utf8, context.outputLimit(), &error, &failure);
    if (!yaml.text && !yaml.passedLimit) {
        if (!error.isEmpty())
            yaml.text = error;
        else if (failure == json::ReadFailure::tooDeep)
            yaml.text = context.reachedLimit(StepLimit::nesting, kNotValidJSONText.toString());
        else
            yaml.text = kNotValidJSONText.toString();
    }
    return yaml;
}

// A text that the conversion gives up once read: given back past the limit, it is made again from
// what was read. One holding a lone surrogate could not be, so it is kept instead.
bool mayGiveUp(const QString& text) { return QStringView(text).isValidUtf16(); }

QString givenBackAsRead(const QByteArray& utf8, const RunContext& context)
{
    return context.reachedLimit(StepLimit::output, decodeUtf8Strictly(utf8, ByteOrderMark::keep).value_or(QString()));
}

} // namespace

QString TextActionYAMLtoJSON::yamlToJson(const QString& yaml, const RunContext& context)
{
    LimitedText<QString> json = jsonOfYaml(yaml.toUtf8(), context);
    return json.text ? std::move(*json.text) : context.reachedLimit(StepLimit::output, yaml);
}

QString TextActionYAMLtoJSON::yamlToJson(QString&& yaml, const RunContext& context)
{
    if (!mayGiveUp(yaml))
        return yamlToJson(std::as_const(yaml), context);
    const QByteArray utf8 = yaml.toUtf8();
    yaml = QString();
    LimitedText<QString> json = jsonOfYaml(utf8, context);
    return json.text ? std::move(*json.text) : givenBackAsRead(utf8, context);
}

QString TextActionYAMLtoJSON::jsonToYaml(const QString& json, const RunContext& context)
{
    // A lone surrogate reads as U+FFFD.
    LimitedText<QString> yaml = yamlOfJson(json::readableUtf8(json), context);
    return yaml.text ? std::move(*yaml.text) : context.reachedLimit(StepLimit::output, json);
}

QString TextActionYAMLtoJSON::jsonToYaml(QString&& json, const RunContext& context)
{
    if (!mayGiveUp(json))
        return jsonToYaml(std::as_const(json), context);
    const QByteArray utf8 = json::readableUtf8(json);
    json = QString();
    LimitedText<QString> yaml = yamlOfJson(utf8, context);
    return yaml.text ? std::move(*yaml.text) : givenBackAsRead(utf8, context);
}

} // namespace quillery
