#pragma once

#include "base/Limits.h"
#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionRemoveMarkdownOptions {
    bool headers = true;          // "#" marks and "===" / "---" underlines
    bool lists = true;            // "-", "*", "+" and "12." markers at line starts
    bool horizontalRules = true;  // lines of three or more "-", "*" or "_"
    bool blockQuote = true;       // ">" at line starts
    bool codeBlock = true;        // "~~~" and "```" fences, to the end of their line
    bool emphasis = true;         // "*", "**", "~~", "_" around text and the opening "`" of code

    friend bool operator==(const TextActionRemoveMarkdownOptions&, const TextActionRemoveMarkdownOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Headers", &TextActionRemoveMarkdownOptions::headers},
        OptionField{u"Lists", &TextActionRemoveMarkdownOptions::lists},
        OptionField{u"HorizontalRules", &TextActionRemoveMarkdownOptions::horizontalRules},
        OptionField{u"BlockQuote", &TextActionRemoveMarkdownOptions::blockQuote},
        OptionField{u"CodeBlock", &TextActionRemoveMarkdownOptions::codeBlock},
        OptionField{u"Emphasis", &TextActionRemoveMarkdownOptions::emphasis},
    };
};

// Remove Markdown: strips Markdown marks and keeps the words, by a fixed sequence of eleven
// regular-expression replacements grouped under six options. When a pattern runs out of time the
// text comes back unchanged. A recently added kind: its "new" badge shows until the first run of
// any Remove Markdown action.
class TextActionRemoveMarkdown : public TextActionWithOptions<TextActionRemoveMarkdownOptions> {
public:
    static constexpr TextActionType kind = TextActionType::removeMarkdown;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isActionRemoveMarkdownNew", true};

    TextActionRemoveMarkdown();

    // The kind's "new" flag (true until a Remove Markdown action first runs).
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;

    // The transform for one snapshot of the options. When the log of a pattern's matches would take
    // more than memoryLimit bytes, the text comes back unchanged and the step has reached the working-memory limit.
    static QString withoutMarkdown(const QString& text, const TextActionRemoveMarkdownOptions& options,
                                   const RunContext& context, qint64 memoryLimit = kWorkingMemoryLimit);
};

} // namespace quillery
