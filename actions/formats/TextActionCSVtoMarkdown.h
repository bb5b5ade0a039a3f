#pragma once

#include "engine/TextActionWithOptions.h"

#include <memory>

namespace quillery {

struct TextActionCSVtoMarkdownOptions {
    // The first row is the table header; otherwise a blank header goes above the data.
    bool firstAsHeader = true;
    // As typed: its first character separates fields, a blank when empty; typed "\t" is a tab.
    QString delimiter = QStringLiteral(",");

    friend bool operator==(const TextActionCSVtoMarkdownOptions&, const TextActionCSVtoMarkdownOptions&) = default;
};

// Turns CSV into a Markdown pipe table, each column padded to its widest cell in user-perceived
// characters (at most 450), with a dash line under the first row. A "|" in a field is written
// "\|" and a line break "<br>", so that fields never break the table. An empty text gives the
// empty text.
class TextActionCSVtoMarkdown : public TextActionWithOptions<TextActionCSVtoMarkdownOptions> {
public:
    TextActionCSVtoMarkdown();

    // "FirstAsHeader" (Bool) and "Delimiter" (text); a missing or mistyped value keeps the default.
    static std::shared_ptr<TextAction> fromDictionary(const Dictionary& dictionary);

    QString transform(const QString& text, const RunContext& context) override;
    Dictionary toDictionary() const override;

    static QString table(const QString& text, const TextActionCSVtoMarkdownOptions& options);
};

} // namespace quillery
