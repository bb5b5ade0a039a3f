#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionAddSuffixOptions {
    QString suffix;

    friend bool operator==(const TextActionAddSuffixOptions&, const TextActionAddSuffixOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Suffix", &TextActionAddSuffixOptions::suffix},
    };
};

// Puts the suffix behind every non-empty line. A line holding only "\r" or blanks is not empty.
class TextActionAddSuffix : public TextActionWithOptions<TextActionAddSuffixOptions> {
public:
    static constexpr TextActionType kind = TextActionType::addSuffix;

    TextActionAddSuffix();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
