// The YAML layer both ways on a typed or pasted text (raw UTF-16 units, lone surrogates included):
// the text as a YAML document, and as JSON written as YAML. What the writer makes must load back,
// and the conversions written as they read must give what the value trees give.

#include "FuzzSupport.h"

#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "formats/yaml/YAMLDumper.h"
#include "formats/yaml/YAMLJson.h"
#include "formats/yaml/YAMLLoader.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

namespace {

// Parses the JSON into a value tree and dumps that tree as YAML. It returns the YAML, the dumper's
// error, or "not JSON", which are the same texts yamlOfJsonText gives, so the two can be compared
// as strings.
QString yamlOfParsedJson(QByteArrayView utf8)
{
    const std::optional<json::Json> parsed = json::parse(utf8, {.exactNumbers = true});
    if (!parsed)
        return QStringLiteral("not JSON");
    QString error;
    const std::optional<QByteArray> yaml = yaml::dumpDocument(*parsed, &error);
    return yaml ? decodeUtf8Leniently(*yaml) : error;
}

QString yamlOfJsonText(QByteArrayView utf8)
{
    QString error;
    const std::optional<QString> yaml = yaml::dumpJsonText(utf8, OutputLimit::none(), &error).text;
    // No text and no error from the streaming writer counts as input that is not JSON, which
    // matches the "not JSON" of yamlOfParsedJson.
    return yaml ? *yaml : error.isEmpty() ? QStringLiteral("not JSON") : error;
}

// Any outcome other than a document becomes its number followed by the error text. This is the
// encoding jsonOfYamlText builds from its own outcome.
QString jsonOfLoadedYaml(QByteArrayView utf8)
{
    yaml::LoadResult loaded = yaml::loadDocument(utf8);
    if (loaded.outcome != yaml::LoadResult::Outcome::document)
        return QString::number(int(loaded.outcome)) + loaded.error;
    // Only a mapping or sequence root is given a JSON form, so a scalar root matches the
    // noJsonForm case.
    if (!loaded.root.asMapping() && !loaded.root.asSequence())
        return QStringLiteral("no JSON form");
    const std::optional<json::Json> converted = yaml::toJson(std::move(loaded.root));
    const std::optional<QByteArray> written = converted ? json::write(*converted, {.pretty = true}) : std::nullopt;
    return written ? decodeUtf8Leniently(*written) : QStringLiteral("no JSON form");
}

QString jsonOfYamlText(QByteArrayView utf8)
{
    const yaml::JsonText written = yaml::writeJsonText(utf8, OutputLimit::none()).text.value();
    switch (written.outcome) {
    case yaml::JsonText::Outcome::written: return written.text;
    // The empty outcome carries no text, so it matches only when the loader gives an empty error
    // for an empty document.
    case yaml::JsonText::Outcome::empty: return QString::number(int(yaml::LoadResult::Outcome::empty));
    case yaml::JsonText::Outcome::failed: return QString::number(int(yaml::LoadResult::Outcome::failed)) + written.text;
    case yaml::JsonText::Outcome::noJsonForm: break;
    }
    return QStringLiteral("no JSON form");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

// Checks that each streaming writer agrees with its tree-based counterpart on the raw bytes, then
// runs both actions on the bytes read as UTF-16. Failures report the bytes in hex.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)yaml::loadDocument(bytes);
    if (jsonOfYamlText(bytes) != jsonOfLoadedYaml(bytes))
        fuzz::fail("YAML written as JSON while loading differs from the loaded document's JSON", fuzz::hex(bytes));
    if (yamlOfJsonText(bytes) != yamlOfParsedJson(bytes))
        fuzz::fail("JSON written as YAML while reading differs from the parsed value's YAML", fuzz::hex(bytes));

    // The same input is read again as UTF-16 units, lone surrogates included, for the actions.
    const QString text = fuzz::utf16Units(data, size);
    static const RunIdentifier runs;
    const RunContext context(runs);
    (void)TextActionYAMLtoJSON::yamlToJson(text, context);
    const QString yamlText = TextActionYAMLtoJSON::jsonToYaml(text, context);
    // A result that starts with the failure text is skipped. Any other result must load, and an
    // empty outcome is accepted.
    if (!yamlText.startsWith(kNotValidJSONText)) {
        const yaml::LoadResult again = yaml::loadDocument(yamlText.toUtf8());
        if (again.outcome == yaml::LoadResult::Outcome::failed)
            fuzz::fail("YAML written from JSON does not load", yamlText);
    }
    return 0;
}
