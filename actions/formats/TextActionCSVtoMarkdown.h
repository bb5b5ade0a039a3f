#pragma once

#include "engine/TextActionWithOptions.h"

#include <tuple>

namespace quillery {

struct TextActionCSVtoMarkdownOptions {
    // The first row is the table header; otherwise a blank header goes above the data.
    bool firstAsHeader = true;
    // As typed: its first character separates fields, a blank when empty; typed "\t" is a tab.
    QString delimiter = QStringLiteral(",");

    friend bool operator==(const TextActionCSVtoMarkdownOptions&, const TextActionCSVtoMarkdownOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"FirstAsHeader", &TextActionCSVtoMarkdownOptions::firstAsHeader},
        OptionField{u"Delimiter", &TextActionCSVtoMarkdownOptions::delimiter},
    };
};

// Turns CSV into a Markdown pipe table, each column padded to its widest cell in user-perceived
// characters (at most 450), with a dash line under the first row. A "|" in a field is written
// "\|" and a line break "<br>", so that fields never break the table. An empty text gives the
// empty text; a table beyond the output limit is not built, and the text comes back unchanged.
class TextActionCSVtoMarkdown : public TextActionWithOptions<TextActionCSVtoMarkdownOptions> {
public:
    static constexpr TextActionType kind = TextActionType::csvToMarkdown;

    TextActionCSVtoMarkdown();

    QString transform(const QString& text, const RunContext& context) override;

    // The table; past the run's output limit the text comes back unchanged and the step has reached
    // the limit.
    static QString table(const QString& text, const TextActionCSVtoMarkdownOptions& options, const RunContext& context);
};

} // namespace quillery
