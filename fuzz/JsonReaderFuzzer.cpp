// The JSON module on arbitrary bytes, with and without exact numbers, and keeping lone surrogates.
// What it reads must be written by every layout, and each written text must read again to an equal
// value, which writes again to the same bytes. The stored dictionary form (what workflow files
// become) must survive its own round trip too. Writing straight from the reader must give what
// writing the read value gives. Keeping lone surrogates reads every text the plain read reads, as
// the same value.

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

namespace {

// Every layout writes what was read, and what it writes reads again to the same value and bytes.
void checkRoundTrips(const json::Json& value, json::ReadOptions read)
{
    static constexpr json::WriteOptions kLayouts[] = {
        {.pretty = false},
        {.pretty = true},
        {.pretty = true, .sortedKeys = true},
        {.pretty = false, .sortedKeys = true, .escapeSlashes = false},
    };
    for (const json::WriteOptions& layout : kLayouts) {
        const std::optional<QByteArray> written = json::write(value, layout);
        if (!written)
            fuzz::fail("a value that was read cannot be written");
        const std::optional<json::Json> reread = json::parse(*written, read);
        if (!reread)
            fuzz::fail("written JSON does not read again", QString::fromUtf8(*written));
        // Sorting changes the member order, which equality of ordered values counts.
        if (!layout.sortedKeys && *reread != value)
            fuzz::fail("written JSON reads as another value", QString::fromUtf8(*written));
        if (json::write(*reread, layout) != written)
            fuzz::fail("written JSON is written differently the second time", QString::fromUtf8(*written));
    }
}

// The pretty text written straight from the reader, or nothing, exactly as for the read value.
void checkStreamedLayout(QByteArrayView text, const std::optional<json::Json>& value, json::ReadOptions read)
{
    const std::optional<QString> streamed = json::writePrettyText(text, read, OutputLimit::none()).text;
    const std::optional<QByteArray> written = value ? json::write(*value, {.pretty = true}) : std::nullopt;
    if (streamed.has_value() != written.has_value() || (written && *streamed != QString::fromUtf8(*written)))
        fuzz::fail("writing from the reader differs from writing the value", fuzz::hex(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const std::optional<json::Json> value = json::parse(text);
    const std::optional<json::Json> exact = json::parse(text, {.exactNumbers = true});
    // Keeping numbers exactly changes what is read, never whether it is.
    if (value.has_value() != exact.has_value())
        fuzz::fail("exact numbers change whether JSON reads", QString::fromUtf8(text.toByteArray()));
    checkStreamedLayout(text, value, {});
    checkStreamedLayout(text, exact, {.exactNumbers = true});
    const std::optional<json::Json> kept = json::parse(text, {.loneSurrogates = true});
    if (value && kept != value)
        fuzz::fail("keeping lone surrogates changes what plain JSON reads as", fuzz::hex(text));
    if (kept) {
        checkRoundTrips(*kept, {.loneSurrogates = true});
        const Value stored = json::toValue(*kept);
        if (json::toValue(json::toJson(stored)) != stored)
            fuzz::fail("a stored value changes through JSON", fuzz::hex(text));
    }
    if (!value)
        return 0;
    checkRoundTrips(*value, {});
    checkRoundTrips(*exact, {.exactNumbers = true});
    return 0;
}
