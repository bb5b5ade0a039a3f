// The JSON module on arbitrary bytes. What it reads must be written by every layout, and each
// written text must read again to an equal value, which writes again to the same bytes. The stored
// dictionary form (what workflow files become) must survive its own round trip too.

#include "FuzzSupport.h"

#include "base/Json.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::optional<json::Json> value =
        json::parse(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(size)));
    if (!value)
        return 0;

    static constexpr json::WriteOptions kLayouts[] = {
        {.pretty = false},
        {.pretty = true},
        {.pretty = true, .sortedKeys = true},
        {.pretty = false, .sortedKeys = true, .escapeSlashes = false},
    };
    for (const json::WriteOptions& layout : kLayouts) {
        const std::optional<QByteArray> written = json::write(*value, layout);
        if (!written)
            fuzz::fail("a value that was read cannot be written");
        const std::optional<json::Json> reread = json::parse(*written);
        if (!reread)
            fuzz::fail("written JSON does not read again", QString::fromUtf8(*written));
        // Sorting changes the member order, which equality of ordered values counts.
        if (!layout.sortedKeys && *reread != *value)
            fuzz::fail("written JSON reads as another value", QString::fromUtf8(*written));
        if (json::write(*reread, layout) != written)
            fuzz::fail("written JSON is written differently the second time", QString::fromUtf8(*written));
    }

    const Value stored = json::toValue(*value);
    if (json::toValue(json::toJson(stored)) != stored)
        fuzz::fail("a stored value changes through JSON", QString::fromUtf8(*json::write(*value)));
    return 0;
}
