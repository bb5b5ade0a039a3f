// The number readers, the date patterns and the four number and date actions on a typed text (raw
// UTF-16 units, lone surrogates included), with options drawn from the input: nothing crashes or
// hangs, the readers agree with each other, and the line-wise actions keep the number of lines.

#include "FuzzSupport.h"

#include "actions/dates/TextActionAddDate.h"
#include "actions/dates/TextActionDateConverter.h"
#include "actions/numbers/TextActionFormatNumbers.h"
#include "actions/numbers/TextActionSpellOutNumbers.h"
#include "base/Environment.h"
#include "engine/RunContext.h"
#include "text/DatePatterns.h"
#include "text/NumberReaders.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

namespace {

// Each reader that takes a token must agree with the wider one: what readInt32 takes readInt64
// must take as the same value, and whatever readInt64 takes readDouble must read as that integer
// in double, so "42" gives 42 from all three.
void checkReaders(QStringView token)
{
    const std::optional<int32_t> small = readInt32(token);
    const std::optional<int64_t> large = readInt64(token);
    if (small && (!large || *large != *small))
        fuzz::fail("readInt32 and readInt64 disagree", token.toString());
    if (large) {
        const std::optional<double> real = readDouble(token);
        if (!real || *real != double(*large))
            fuzz::fail("readDouble does not read an integer as that integer", token.toString());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The drawer takes the format and the integer first, then one choice byte; only the bytes left
    // after these become the text.
    FuzzedDataProvider provider(data, size);
    fuzz::ValueDrawer draw(provider, {});
    const QString format = draw.string();
    const qint64 number = draw.integer();
    // This one byte sets several options at once: choice 7 gives decimal separator 1, grouping
    // separator 2, converter type 1, an inset of up to 3 units of the text and position type 1.
    const auto choice = provider.ConsumeIntegral<std::uint8_t>();
    const std::vector<std::uint8_t> rest = provider.ConsumeRemainingBytes<std::uint8_t>();
    const QString text = fuzz::utf16Units(rest.data(), rest.size());

    checkReaders(text);
    const Environment& environment = *Environment::current();
    const std::unique_ptr<icu::TimeZone> zone = environmentTimeZone(environment);
    // A pattern is made only when the format yields one; it then reads the text and writes the
    // drawn number as a date.
    if (const auto pattern = DatePattern::make(format, environment.locale, *zone, environmentNow(environment))) {
        (void)pattern->read(text);
        (void)pattern->write(double(number));
    }

    static const RunIdentifier runIdentifier;
    const RunContext context(runIdentifier);
    // Lines are counted once, as line feeds, for every line-wise action below to match.
    const qsizetype lines = text.count(u'\n');

    TextActionFormatNumbers formatNumbers;
    // The remainders keep the sign of number, so the fraction digit counts range from -1199 to
    // 1199, negatives included.
    formatNumbers.setOptions({.decimalSeparator = NumberFormatSeparator(choice % 3),
                              .groupingSeparator = NumberFormatSeparator((choice / 3) % 3),
                              .minimumFractionDigits = number % 1200,
                              .maximumFractionDigits = (number / 7) % 1200,
                              .numberPrefix = format,
                              .numberSuffix = format.left(2)});
    // Prefixes and suffixes may hold line feeds of their own.
    if (!format.contains(u'\n') && formatNumbers.transform(text, context).count(u'\n') != lines)
        fuzz::fail("Format Numbers changed the number of lines", text);

    // Spell Out Numbers has no options drawn, so its line count is checked on every input.
    TextActionSpellOutNumbers spellOut;
    if (spellOut.transform(text, context).count(u'\n') != lines)
        fuzz::fail("Spell Out Numbers changed the number of lines", text);

    TextActionDateConverter converter;
    // The date converter and Add Date are only run, with no check on what they give.
    converter.setOptions({.dateConverterType = DateConverterType(choice % 3), .format = format, .toFormat = format});
    (void)converter.transform(text, context);

    TextActionAddDate addDate;
    addDate.setOptions({.format = format,
                        .position = number,
                        .insetBeforeAfterText = text.left(choice % 4),
                        .textPosition = AddTextPositionType(choice % 6)});
    (void)addDate.transform(text, context);

    fuzz::runPostedJobs();
    return 0;
}
