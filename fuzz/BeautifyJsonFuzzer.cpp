// Beautify JSON end to end on arbitrary bytes decoded as UTF-8 (malformed sequences become U+FFFD,
// as when a text is pasted). Its result is either the not-valid text or JSON that it lays out
// again unchanged, and the same as writing the value read from the text.

#include "FuzzSupport.h"

#include "actions/formats/TextActionJSON.h"
#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/ActionFactory.h"
#include "engine/RunContext.h"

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
    const QString text = decodeUtf8Leniently(QByteArrayView(bytes, qsizetype(size)));
    static const std::shared_ptr<TextAction> action = makeAction(TextActionType::JSON);
    static const RunIdentifier runIdentifier;
    const RunContext context(runIdentifier);
    const QString result = action->transform(text, context);
    if (result != kNotValidJSONText && TextActionJSON::beautify(result, context) != result)
        fuzz::fail("Beautify JSON lays out its own result differently", result);
    const std::optional<json::Json> value = json::parseText(text, {.exactNumbers = true});
    const std::optional<QByteArray> written = value ? json::write(*value, {.pretty = true}) : std::nullopt;
    if (result != (written ? decodeUtf8Leniently(*written) : kNotValidJSONText.toString()))
        fuzz::fail("Beautify JSON differs from writing the value read", text);
    fuzz::runPostedJobs();
    return 0;
}
