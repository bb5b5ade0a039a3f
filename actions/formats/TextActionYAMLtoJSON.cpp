#include "actions/formats/TextActionYAMLtoJSON.h"

#include "actions/formats/TextActionJSON.h"
#include "base/Json.h"
#include "formats/yaml/YAMLDumper.h"
#include "formats/yaml/YAMLLoader.h"

#include <cmath>

namespace quillery {

namespace {

// A YAML node as JSON; nothing for what JSON cannot hold. Recursion is bounded by the loader's
// nesting limit.
std::optional<json::Json> toJson(yaml::Node&& node)
{
    struct Visitor {
        std::optional<json::Json> operator()(std::monostate) const { return json::Json(nullptr); }
        std::optional<json::Json> operator()(bool b) const { return json::Json(b); }
        std::optional<json::Json> operator()(std::int64_t i) const { return json::Json(i); }
        std::optional<json::Json> operator()(double d) const
        {
            if (!std::isfinite(d))
                return std::nullopt;
            return json::Json(d);
        }
        std::optional<json::Json> operator()(std::string& text) const { return json::Json(std::move(text)); }
        std::optional<json::Json> operator()(yaml::Bytes&) const { return std::nullopt; }
        std::optional<json::Json> operator()(yaml::Timestamp&) const { return std::nullopt; }
        std::optional<json::Json> operator()(yaml::Sequence& sequence) const
        {
            json::Json array = json::Json::array();
            auto& elements = array.get_ref<json::Json::array_t&>();
            elements.reserve(sequence.size());
            for (yaml::Node& element : sequence) {
                std::optional<json::Json> converted = toJson(std::move(element));
                if (!converted)
                    return std::nullopt;
                elements.push_back(std::move(*converted));
            }
            return array;
        }
        std::optional<json::Json> operator()(yaml::Mapping& mapping) const
        {
            json::Json object = json::Json::object();
            // The loader leaves no two equal keys, so members are appended without a search.
            auto& members = object.get_ref<json::Json::object_t&>();
            members.reserve(mapping.size());
            for (yaml::MappingEntry& entry : mapping) {
                std::string* key = std::get_if<std::string>(&entry.key.storage());
                if (!key)
                    return std::nullopt;
                std::optional<json::Json> converted = toJson(std::move(entry.value));
                if (!converted)
                    return std::nullopt;
                members.emplace_back(std::move(*key), std::move(*converted));
            }
            return object;
        }
    };
    return std::visit(Visitor{}, node.storage());
}

} // namespace

TextActionYAMLtoJSON::TextActionYAMLtoJSON()
    : TextActionWithOptions(kind, displayName(kind))
{
}

QString TextActionYAMLtoJSON::transform(const QString& text, const RunContext&)
{
    return options().conversion == YAMLType::toJson ? yamlToJson(text) : jsonToYaml(text);
}

QString TextActionYAMLtoJSON::yamlToJson(const QString& yaml)
{
    QByteArray written;
    {
        yaml::LoadResult loaded = yaml::loadDocument(yaml.toUtf8());
        switch (loaded.outcome) {
        case yaml::LoadResult::Outcome::failed:
            return loaded.error;
        case yaml::LoadResult::Outcome::empty:
            return kNotValidYAMLText.toString();
        case yaml::LoadResult::Outcome::document:
            break;
        }
        if (!loaded.root.asMapping() && !loaded.root.asSequence())
            return kNoJSONFormText.toString();
        std::optional<json::Json> converted = toJson(std::move(loaded.root));
        if (!converted)
            return kNoJSONFormText.toString();
        std::optional<QByteArray> pretty = json::write(*converted, {.pretty = true});
        if (!pretty)
            return kNoJSONFormText.toString();
        written = std::move(*pretty);
    }
    return QString::fromUtf8(written);
}

QString TextActionYAMLtoJSON::jsonToYaml(const QString& json)
{
    QByteArray written;
    {
        // Numbers beyond 64 bits keep their digits.
        const std::optional<json::Json> parsed = json::parseText(json, {.exactNumbers = true});
        if (!parsed)
            return kNotValidJSONText.toString();
        QString error;
        std::optional<QByteArray> yaml = yaml::dumpDocument(*parsed, &error);
        if (!yaml)
            return error;
        written = std::move(*yaml);
    }
    return QString::fromUtf8(written);
}

} // namespace quillery
