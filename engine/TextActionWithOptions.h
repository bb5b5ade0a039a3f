#pragma once

#include "engine/TextAction.h"
#include "base/Value.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cmath>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>

namespace quillery {

// Declaring the options of an action class
// -----------------------------------------
// The options are one value struct. It lists every stored option once, in a table named `fields`:
// the dictionary key, the member, and for an enumeration the number of its cases.
//
//     enum class DeleteLinesType : int { containingText = 0, ..., lastNumberLines = 6 };
//     inline constexpr int kDeleteLinesTypeCount = 7;
//
//     struct TextActionDeleteLinesOptions {
//         DeleteLinesType deleteLinesType = DeleteLinesType::containingText;
//         QString checkText;
//         qint64 lineNumber = 1;
//
//         friend bool operator==(const TextActionDeleteLinesOptions&, const TextActionDeleteLinesOptions&) = default;
//
//         static constexpr std::tuple fields{
//             OptionField{u"DeleteLinesType", &TextActionDeleteLinesOptions::deleteLinesType, kDeleteLinesTypeCount},
//             OptionField{u"CheckText", &TextActionDeleteLinesOptions::checkText},
//             OptionField{u"LineNumber", &TextActionDeleteLinesOptions::lineNumber},
//         };
//     };
//
//     class TextActionDeleteLines : public TextActionWithOptions<TextActionDeleteLinesOptions> {
//     public:
//         static constexpr TextActionType kind = TextActionType::deleteRows;
//         TextActionDeleteLines() : TextActionWithOptions(kind, displayName(kind)) {}
//         QString transform(const QString& text, const RunContext& context) override;
//     };
//
// From the table the class gets its dictionary writer (the base keys, then each option), its
// reader (readOptions, which the catalog calls for a stored action) and its copy: each option whose key holds a value of the member's type (and,
// for an enumeration, a raw value from 0 to the count minus one) is taken; a missing key, a value
// of another type or an out-of-range raw value leaves the default of the class. Member types:
//   bool      stored as a Bool;
//   qint64    stored as an integer; an integral floating-point number reads as that integer;
//   double    stored as a number; an integer reads as a double;
//   float     stored as the number its shortest decimal text names (0.3f as 0.3), read as a double
//             narrowed to float;
// A number the member cannot hold finitely (an infinity, NaN, beyond the float range) is no value
// of its type: no JSON form could hold the option, so the workflow could not be exported or synced.
//   QString   stored as text;
//   an enum   stored as its integer raw value.
// A member that is not stored (a run's report, a cache) stays out of the table. Where a key reads
// by another rule, say so on its field:
//   .whenMissing(value)  a missing key gives `value`; a mistyped one still leaves the default;
//   .atLeast(minimum)    (qint64) a stored value below `minimum` reads as `minimum`.
// for instance  OptionField{u"NumberSuffix", &TextActionNumberLinesOptions::numberSuffix}.whenMissing(u"_").
// The class then states its kind and takes its place in actions/catalog/ActionClasses.h.
// The double that the float's shortest decimal text names: 0.3f gives 0.3, not 0.30000001192...
double floatAsDecimalDouble(float value);

template <typename Options, typename Member>
class OptionField {
    static_assert(std::is_same_v<Member, bool> || std::is_same_v<Member, qint64> || std::is_same_v<Member, double>
                      || std::is_same_v<Member, float> || std::is_same_v<Member, QString> || std::is_enum_v<Member>,
                  "An option is a bool, qint64, double, float, QString or enumeration");

public:
    // How a hook's value is spelled in a constexpr table: text as a literal, the rest as itself.
    using Literal = std::conditional_t<std::is_same_v<Member, QString>, QStringView, Member>;

    constexpr OptionField(QStringView key, Member Options::*member)
        requires(!std::is_enum_v<Member>)
        : key_(key), member_(member)
    {
    }

    // Raw values 0 to caseCount - 1 are the cases of the enumeration.
    constexpr OptionField(QStringView key, Member Options::*member, int caseCount)
        requires std::is_enum_v<Member>
        : key_(key), member_(member), caseCount_(caseCount)
    {
    }

    [[nodiscard]] constexpr OptionField whenMissing(Literal value) const
    {
        OptionField field = *this;
        field.whenMissing_ = value;
        return field;
    }

    [[nodiscard]] constexpr OptionField atLeast(qint64 minimum) const
        requires std::is_same_v<Member, qint64>
    {
        OptionField field = *this;
        field.minimum_ = minimum;
        return field;
    }

    constexpr QStringView key() const { return key_; }
    constexpr Member Options::*member() const { return member_; }
    constexpr int caseCount() const { return caseCount_; }
    std::optional<Member> missingValue() const
    {
        return whenMissing_ ? std::optional<Member>(fromLiteral(*whenMissing_)) : std::nullopt;
    }
    constexpr std::optional<qint64> minimum() const { return minimum_; }

    // Sets the member from the dictionary by the rules above, or leaves it.
    void read(const Dictionary& dictionary, Options& options) const
    {
        const auto found = dictionary.find(key_.toString());
        if (found == dictionary.end()) {
            if (whenMissing_)
                options.*member_ = fromLiteral(*whenMissing_);
            return;
        }
        if (std::optional<Member> value = valueOf(found->second))
            options.*member_ = std::move(*value);
    }

    void write(const Options& options, Dictionary& dictionary) const
    {
        const Member& value = options.*member_;
        if constexpr (std::is_enum_v<Member>)
            dictionary.insert_or_assign(key_.toString(), Value(qint64(value)));
        else if constexpr (std::is_same_v<Member, float>)
            dictionary.insert_or_assign(key_.toString(), Value(floatAsDecimalDouble(value)));
        else
            dictionary.insert_or_assign(key_.toString(), Value(value));
    }

private:
    static Member fromLiteral(Literal value)
    {
        if constexpr (std::is_same_v<Member, QString>)
            return value.toString();
        else
            return value;
    }

    std::optional<Member> valueOf(const Value& stored) const
    {
        if constexpr (std::is_same_v<Member, bool>) {
            return stored.toBool();
        } else if constexpr (std::is_same_v<Member, qint64>) {
            const std::optional<qint64> integer = stored.toInteger();
            if (integer && minimum_ && *integer < *minimum_)
                return *minimum_;
            return integer;
        } else if constexpr (std::is_same_v<Member, double>) {
            const std::optional<double> number = stored.toDouble();
            return number && std::isfinite(*number) ? number : std::nullopt;
        } else if constexpr (std::is_same_v<Member, float>) {
            // Beyond the float range the narrowed value would be an infinity.
            const std::optional<double> number = stored.toDouble();
            return number && std::isfinite(float(*number)) ? std::optional<float>(float(*number)) : std::nullopt;
        } else if constexpr (std::is_same_v<Member, QString>) {
            return stored.toString();
        } else {
            const std::optional<qint64> raw = stored.toInteger();
            if (!raw || *raw < 0 || *raw >= caseCount_)
                return std::nullopt;
            return static_cast<Member>(*raw);
        }
    }

    QStringView key_;
    Member Options::*member_;
    int caseCount_ = 0;
    std::optional<Literal> whenMissing_;
    std::optional<qint64> minimum_;
};

// Calls visit(field) for each field of the options struct, in table order.
template <typename Options, typename Visit>
void forEachOptionField(Visit&& visit)
{
    std::apply([&](const auto&... field) { (visit(field), ...); }, Options::fields);
}

// Base of every action class with options. The options are one value struct guarded by a mutex:
// the editor writes them with setOptions()/updateOptions() on the main thread, and transform()
// reads one consistent snapshot with options() on the run's thread. Reading, writing and copying
// come from the struct's `fields` table (see above).
template <typename Options>
class TextActionWithOptions : public TextAction {
    static_assert(requires { std::apply([](const auto&...) {}, Options::fields); },
                  "The options struct lists its stored options in `static constexpr std::tuple fields`");

public:
    using OptionsType = Options;

    Options options() const
    {
        std::lock_guard lock(optionsMutex_);
        return options_;
    }

    void setOptions(const Options& options)
    {
        {
            std::lock_guard lock(optionsMutex_);
            options_ = options;
        }
        markRevised();
        emit optionsModified();
    }

    // Changes some options in place: updateOptions([](Options& o) { o.caseSensitive = true; }).
    template <typename Change>
    void updateOptions(Change&& change)
    {
        {
            std::lock_guard lock(optionsMutex_);
            change(options_);
        }
        markRevised();
        emit optionsModified();
    }

    // Takes each option the dictionary holds in the right type and range; leaves the others.
    void readOptions(const Dictionary& dictionary) override
    {
        updateOptions([&](Options& options) {
            forEachOptionField<Options>([&](const auto& field) { field.read(dictionary, options); });
        });
    }

    // The base keys, then one key per option.
    Dictionary toDictionary() const override
    {
        Dictionary dictionary = TextAction::toDictionary();
        const Options current = options();
        forEachOptionField<Options>([&](const auto& field) { field.write(current, dictionary); });
        return dictionary;
    }

    std::shared_ptr<TextAction> copy() const override
    {
        std::shared_ptr<TextAction> duplicate = TextAction::copy();
        auto* typed = dynamic_cast<TextActionWithOptions*>(duplicate.get());
        if (!typed)
            qFatal("The action factory made another class for kind %d", rawValue(type()));
        typed->setOptions(options());
        return duplicate;
    }

protected:
    TextActionWithOptions(TextActionType type, const QString& name, Options defaults = {})
        : TextAction(type, name), options_(std::move(defaults))
    {
    }

private:
    mutable std::mutex optionsMutex_;
    Options options_;
};

} // namespace quillery
