#pragma once

#include "base/Limits.h"
#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

class Environment;

enum class DateConverterType : int { unixToHumanReadable = 0, humanReadableToUnix = 1, dateFormat = 2 };
inline constexpr int kDateConverterTypeCount = 3;

struct TextActionDateConverterOptions {
    DateConverterType dateConverterType = DateConverterType::unixToHumanReadable;
    QString format{}; // written dates; the first pattern tried when reading
    QString toFormat = QStringLiteral("MM/dd/yy, HH:mm"); // dates rewritten by dateFormat

    friend bool operator==(const TextActionDateConverterOptions&, const TextActionDateConverterOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"DateConverterType", &TextActionDateConverterOptions::dateConverterType,
                    kDateConverterTypeCount},
        OptionField{u"Format", &TextActionDateConverterOptions::format},
        OptionField{u"toFormat", &TextActionDateConverterOptions::toFormat},
    };
};

// Converts dates in place, in the run's locale and time zone:
//   unixToHumanReadable  every whole number above 100000000 is taken as seconds since 1970 and
//                        written as a date with `format` (the locale's short date and time when
//                        empty);
//   humanReadableToUnix  every date found is read and written as whole seconds since 1970;
//   dateFormat           every date found is read and written again with `toFormat`.
// A date is read with `format`, then with the fallback patterns in order, then as ISO 8601 with a
// zone. Each date text found is replaced wherever it occurs, in one pass. What cannot be read
// stays as it is; so does everything when the pattern that writes dates is one ICU rejects.
class TextActionDateConverter : public TextActionWithOptions<TextActionDateConverterOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::dateConverter;

    // The kind's "new" flag, which this kind never shows or clears.
    static constexpr NewBadge kNewBadge{u"isDateConverterActionNew", true};
    // The patterns tried after `format`, in order.
    static const QStringList kFallbackFormats;

    TextActionDateConverter();

    QString transform(const QString& text, const RunContext& context) override;

    // What transform gives; the distinct dates a text holds may take up to memoryLimit bytes, past
    // which the text comes back unchanged and the step has reached the working-memory limit.
    static QString convert(const QString& text, const TextActionDateConverterOptions& options,
                           const RunContext& context, qint64 memoryLimit = kWorkingMemoryLimit);
};

} // namespace quillery
