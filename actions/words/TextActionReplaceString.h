#pragma once

#include "base/Limits.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionReplaceStringOptions {
    QString replaceString;  // the find text; the pattern in regex mode
    QString withString;     // the replacement; a template in regex mode
    bool caseSensitive = false;
    bool isRegEx = false;

    friend bool operator==(const TextActionReplaceStringOptions&, const TextActionReplaceStringOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"ReplaceString", &TextActionReplaceStringOptions::replaceString},
        OptionField{u"WithString", &TextActionReplaceStringOptions::withString},
        OptionField{u"CaseSensitive", &TextActionReplaceStringOptions::caseSensitive},
        OptionField{u"isRegEx", &TextActionReplaceStringOptions::isRegEx},
    };
};

// Finds and replaces text, literally (ignoring case unless asked) or by regular expression with a
// replacement template. Typed "\n" and "\t" escapes are resolved in both texts before use, except
// that a pattern is given to the regex engine as typed.
class TextActionReplaceString : public TextActionWithOptions<TextActionReplaceStringOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::replaceString;

    TextActionReplaceString();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;

    // Whether the last run could not use the pattern (it did not compile, or matching ran out of
    // time). A run reports it when it ends; main thread.
    bool notValidRegEx() const { return notValidRegEx_; }
    void setNotValidRegEx(bool invalid);

    // The transform for one snapshot of the options; *invalidPattern is set when the pattern
    // cannot be used. When the result would pass the run's output limit, or the log of a pattern's
    // matches would take more than memoryLimit bytes, the text comes back unchanged; when matching
    // runs out of its work or of its backtracking memory, the result is kNotValidRegExText; the
    // step has then reached a limit.
    static QString replaced(QString&& text, const TextActionReplaceStringOptions& options, const RunContext& context,
                            bool* invalidPattern, qint64 memoryLimit = kWorkingMemoryLimit);

signals:
    void notValidRegExChanged();

private:
    bool notValidRegEx_ = false;
};

// The output of a run whose pattern cannot be used.
inline constexpr QStringView kNotValidRegExText = u" -- Not valid RegEx -- ";

} // namespace quillery
