#pragma once

#include "engine/TextActionWithOptions.h"
#include "text/LinePieces.h"

namespace quillery {

struct TextActionAddPrefixOptions {
    QString prefix;

    friend bool operator==(const TextActionAddPrefixOptions&, const TextActionAddPrefixOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Prefix", &TextActionAddPrefixOptions::prefix},
    };
};

// Puts the prefix in front of every non-empty line. A line holding only "\r" or blanks is not
// empty.
class TextActionAddPrefix : public TextActionWithOptions<TextActionAddPrefixOptions> {
public:
    static constexpr TextActionType kind = TextActionType::addPrefix;

    TextActionAddPrefix();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

// The lines of text with prefix in front of and suffix behind every non-empty one, or the text
// unchanged when the output would pass the limit, which the run is told. Add Prefix and Add Suffix
// share it. A text given up by its caller, which holds it alone, is given back as the output is
// written (and is then lost).
QString withAffixesOnNonEmptyLines(const QString& text, QStringView prefix, QStringView suffix, const RunContext& context,
                                   TextAfterReading after = TextAfterReading::kept);

} // namespace quillery
