// The YAML layer both ways on a typed or pasted text (raw UTF-16 units, lone surrogates included):
// the text as a YAML document, and as JSON written as YAML. What the writer makes must load back.

#include "FuzzSupport.h"

#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "formats/yaml/YAMLLoader.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)yaml::loadDocument(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));

    const QString text = fuzz::utf16Units(data, size);
    (void)TextActionYAMLtoJSON::yamlToJson(text);
    const QString yamlText = TextActionYAMLtoJSON::jsonToYaml(text);
    if (!yamlText.startsWith(kNotValidJSONText)) {
        const yaml::LoadResult again = yaml::loadDocument(yamlText.toUtf8());
        if (again.outcome == yaml::LoadResult::Outcome::failed)
            fuzz::fail("YAML written from JSON does not load", yamlText);
    }
    return 0;
}
