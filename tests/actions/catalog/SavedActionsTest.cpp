/*
 * Checks, for every action class in AllActionClasses, that saving an action to a Dictionary and
 * rebuilding it through makeAction keeps its options, and that the reader falls back on a default
 * for any stored value it cannot use. The class list becomes a typed test suite, one instance per
 * kind, named by KindNames. storedDefaults holds the keys each kind's default options are expected
 * to write beside the four frame keys. withEveryFieldChanged walks a class's option fields through
 * forEachOptionField and moves each one off its default, so a field that is dropped or read from
 * the wrong key shows up after a round trip.
 */
#include "actions/catalog/ActionClasses.h"
#include "engine/ActionFactory.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quillery;

// Every kind, through its class's field table: what toDictionary writes, what the factory reads
// back from it, and what the reader makes of missing, mistyped and out-of-range values.

namespace {

// Declared and never defined: it is only named inside decltype, where it turns ActionClassList<A,
// B, ...> into testing::Types<A, B, ...>.
template <typename... Actions>
testing::Types<Actions...> typesOf(ActionClassList<Actions...>);
using AllKinds = decltype(typesOf(AllActionClasses()));

struct KindNames {
    template <typename Action>
    static std::string GetName(int)
    {
        // The name is the kind's raw value, an underscore, then the trimmed display name with each
        // run of characters other than ASCII letters and digits turned into one underscore; a kind
        // of raw value 5 shown as "Add prefix / suffix" would get "5_Add_prefix_suffix", and the
        // leading number keeps two kinds apart even when their cleaned names match.
        QString name = displayName(Action::kind).trimmed();
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        return QString::number(rawValue(Action::kind)).toStdString() + "_" + name.toStdString();
    }
};

// True when the class declares a nested OptionsType; kinds without one are checked only through
// their frame keys and stray keys.
template <typename Action>
constexpr bool kHasOptions = requires { typename Action::OptionsType; };

Dictionary entries(std::initializer_list<std::pair<const char16_t*, Value>> list)
{
    Dictionary dictionary;
    for (const auto& [key, value] : list)
        dictionary.emplace(QString::fromUtf16(key), value);
    return dictionary;
}

// The stored format: the keys a kind writes beside the frame, with what its default options write.
// A kind not listed writes the frame alone.
Dictionary storedDefaults(TextActionType kind)
{
    // A kind that writes option keys but is missing here falls to the empty default and fails the
    // first test, since its stored options would then not be empty.
    switch (kind) {
    case TextActionType::replaceString:
        return entries({{u"ReplaceString", u""}, {u"WithString", u""}, {u"CaseSensitive", false}, {u"isRegEx", false}});
    case TextActionType::removeEmptyLines:
        return entries({{u"OnlyDoubleEmptyLines", false}, {u"TrimLinesBeforeApply", true}});
    case TextActionType::trimLines:
        return entries({{u"LeftSide", true}, {u"RightSide", true}});
    case TextActionType::deleteRows:
        return entries({{u"DeleteLinesType", 0}, {u"CheckText", u""}, {u"LineNumber", 1}});
    case TextActionType::removeCharacters:
        return entries({{u"RemoveCharactersType", 0}, {u"CharactersForDelete", u""}, {u"AfterBeforeText", u""},
                        {u"Position", 10}});
    case TextActionType::addPrefix:
        return entries({{u"Prefix", u""}});
    case TextActionType::addSuffix:
        return entries({{u"Suffix", u""}});
    case TextActionType::reorderLines:
        return entries({{u"ReorderType", 2}});
    case TextActionType::numberLines:
        return entries({{u"NumberOfDigits", 1}, {u"StartValue", 1}, {u"StepValue", 1}, {u"NumberLinePositionType", 0},
                        {u"NumberPrefix", u""}, {u"NumberSuffix", u". "}, {u"RomanNumerals", false},
                        {u"IgnoreEmptyLines", false}});
    case TextActionType::breakLines:
        return entries({{u"ActionType", 0}, {u"CharacterForBreak", u""}, {u"Position", 15}});
    case TextActionType::incertText:
        return entries({{u"InsertType", 0}, {u"InsetText", u""}, {u"InsetBeforeAfterText", u""}, {u"Position", 10}});
    case TextActionType::removeDuplicates:
        return entries({{u"DuplicatesType", 0}});
    case TextActionType::repeatText:
        // The delimiter is stored as a backslash followed by n, not as a line feed; the same holds
        // for Separator below.
        return entries({{u"RepetitionsNumber", 10}, {u"Delimiter", u"\\n"}});
    case TextActionType::encryption:
        return entries({{u"EncryptionOrDecryption", 0}, {u"Password", u""}});
    case TextActionType::csvToMarkdown:
        return entries({{u"FirstAsHeader", true}, {u"Delimiter", u","}});
    case TextActionType::JSONtoCSV:
        return entries({{u"Conversion", 1}, {u"Delimiter", u","}});
    case TextActionType::formatNumbers:
        return entries({{u"MinimumFractionDigits", 0}, {u"MaximumFractionDigits", 3}, {u"NumberPrefix", u""},
                        {u"NumberSuffix", u""}, {u"DecimalSeparator", 1}, {u"GroupingSeparator", 2}});
    case TextActionType::dateConverter:
        return entries({{u"DateConverterType", 0}, {u"Format", u""}, {u"toFormat", u"MM/dd/yy, HH:mm"}});
    case TextActionType::addDate:
        return entries({{u"Format", u"MM/dd/yyyy"}, {u"Position", 1}, {u"InsetBeforeAfterText", u""},
                        {u"InsertPosition", 0}});
    case TextActionType::encodeDecode:
        return entries({{u"EncodingType", 0}, {u"EncodeORDecode", 0}, {u"SeparatedLines", false}});
    case TextActionType::specialTransformations:
        return entries({{u"TransformationType", 1}});
    case TextActionType::readingTimeCalculator:
        return entries({{u"WordsPerMinute", 238}});
    case TextActionType::shuffle:
        return entries({{u"ShuffleType", 0}, {u"SeparatedLines", true}, {u"KeepWords", true}});
    case TextActionType::quotesConverter:
        return entries({{u"Conversion", 0}});
    case TextActionType::textGenerator:
        return entries({{u"GeneratorType", 0}, {u"NumberOfElements", 3}, {u"MaxWordPerSentence", 16},
                        {u"MinWordPerSentence", 4}, {u"MaxSentencesPerParagraph", 9}, {u"MinSentencesPerParagraph", 3},
                        {u"NewLine", false}, {u"BreakCharactersInWords", false}, {u"PositionType", 0}});
    case TextActionType::yaml:
        return entries({{u"Conversion", 1}});
    case TextActionType::removeMarkdown:
        return entries({{u"Headers", true}, {u"Lists", true}, {u"HorizontalRules", true}, {u"BlockQuote", true},
                        {u"CodeBlock", true}, {u"Emphasis", true}});
    case TextActionType::convertCase:
        return entries({{u"CaseType", 1}});
    case TextActionType::extractText:
        return entries({{u"ExtractTextType", 0}, {u"Regex", u""}, {u"Separator", u"\\n"}});
    case TextActionType::filterWords:
        return entries({{u"CheckText", u""}, {u"FilterWordsType", 0}});
    case TextActionType::useWorkflow:
        return entries({{u"WorkflowID", u""}});
    default:
        return {};
    }
}

// The first test erases each of these and expects exactly one entry gone, so every kind must write
// all four.
const QStringList kFrameKeys = {QStringLiteral("Enabled"), QStringLiteral("Id"), QStringLiteral("Name"),
                                QStringLiteral("Type")};

template <typename Action>
std::shared_ptr<Action> reloaded(const Dictionary& dictionary)
{
    // Null when the factory makes nothing or makes a class other than Action.
    return std::dynamic_pointer_cast<Action>(makeAction(Action::kind, dictionary));
}

// A value other than `value`, as wide as the stored form must keep.
template <typename Member, typename Field>
Member changed(const Field& field, const Member& value)
{
    // Each case gives a value that differs from the input and stays valid: an enumeration with
    // caseCount 3 goes 0 to 1, 1 to 2 and 2 back to 0; a string gains a non-ASCII letter, a
    // backslash-n pair and a real line feed; 0.25 is exact in binary, so the double compares equal
    // after a round trip.
    if constexpr (std::is_same_v<Member, bool>)
        return !value;
    else if constexpr (std::is_same_v<Member, qint64>)
        return value + (qint64(1) << 40);
    else if constexpr (std::is_same_v<Member, double>)
        return value + 0.25;
    else if constexpr (std::is_same_v<Member, QString>)
        return value + QStringLiteral("ü\\n\n");
    else
        return static_cast<Member>((qint64(value) + 1) % field.caseCount());
}

// The stored form of a value: enumerations as their raw value.
template <typename Member>
Value stored(const Member& value)
{
    // The first test compares each written entry with this form, so an enumeration must be written
    // as its qint64 raw value.
    if constexpr (std::is_enum_v<Member>)
        return Value(qint64(value));
    else
        return Value(value);
}

// Stored values of a type the field does not read.
template <typename Member>
std::vector<Value> mistyped()
{
    // Each list starts with an empty Value. Integral doubles are absent from the integer list
    // because the reader accepts them; 1.5 is present because it is not integral.
    if constexpr (std::is_same_v<Member, bool>)
        return {Value(), Value(1), Value(QStringLiteral("true"))};
    else if constexpr (std::is_same_v<Member, QString>)
        return {Value(), Value(7), Value(true), Value(ValueList{Value(QStringLiteral("x"))})};
    else if constexpr (std::is_same_v<Member, double>)
        return {Value(), Value(true), Value(QStringLiteral("1.5"))};
    else // integers and enumerations
        return {Value(), Value(true), Value(QStringLiteral("1")), Value(1.5)};
}

template <typename Options>
Options withEveryFieldChanged(Options options)
{
    forEachOptionField<Options>([&](const auto& field) {
        // The field's member pointer reaches the member through .*, so this works for every field
        // type without naming the members.
        options.*field.member() = changed(field, options.*field.member());
    });
    return options;
}

} // namespace

template <typename Action>
class SavedActions : public testing::Test {};
TYPED_TEST_SUITE(SavedActions, AllKinds, KindNames);

TYPED_TEST(SavedActions, SaveAndReloadKeepOptionsAndDictionary)
{
    using Action = TypeParam;
    // Built from the kind alone, so it carries its default options.
    auto action = std::dynamic_pointer_cast<Action>(makeAction(Action::kind));
    ASSERT_TRUE(action) << "the factory made another class";
    // Name and Enabled are moved off their defaults so the final round trip, which compares whole
    // dictionaries, also covers the frame.
    action->setName(QStringLiteral("Saved step"));
    action->setEnabled(false);

    Dictionary storedOptions = action->toDictionary();
    for (const QString& key : kFrameKeys)
        EXPECT_EQ(storedOptions.erase(key), 1u) << key.toStdString();
    // After the frame keys go, only option keys are left, and they must match the stored defaults
    // exactly, with no extra or missing key.
    EXPECT_EQ(storedOptions, storedDefaults(Action::kind));

    if constexpr (kHasOptions<Action>) {
        using Options = typename Action::OptionsType;
        // Every field now differs from its default, so a field the reader skips comes back as the
        // default and fails the comparison below.
        const Options options = withEveryFieldChanged(action->options());
        action->setOptions(options);
        const Dictionary dictionary = action->toDictionary();
        forEachOptionField<Options>([&](const auto& field) {
            const QString key = field.key().toString();
            ASSERT_TRUE(dictionary.contains(key)) << key.toStdString();
            EXPECT_EQ(dictionary.at(key), stored(options.*field.member())) << key.toStdString();
        });

        const auto restored = reloaded<Action>(dictionary);
        ASSERT_TRUE(restored);
        EXPECT_TRUE(restored->options() == options);

        // copy must keep the changed options as well, not fall back to the defaults.
        const auto duplicate = std::dynamic_pointer_cast<Action>(action->copy());
        ASSERT_TRUE(duplicate);
        EXPECT_TRUE(duplicate->options() == options);
    }

    const Dictionary dictionary = action->toDictionary();
    // Type holds the kind's raw value as a plain number.
    EXPECT_EQ(dictionary.at(QStringLiteral("Type")), Value(rawValue(Action::kind)));
    const auto restored = reloaded<Action>(dictionary);
    ASSERT_TRUE(restored) << "the factory made another class or nothing";
    EXPECT_EQ(restored->toDictionary(), dictionary);
}

TYPED_TEST(SavedActions, ReaderKeepsTheDefaultOfEveryValueItCannotUse)
{
    using Action = TypeParam;
    // Position and CheckText are keys other kinds read; a kind without options must ignore them
    // and write back only its frame.
    if constexpr (!kHasOptions<Action>) {
        // Keys the kind does not have change nothing.
        const Dictionary frame = makeAction(Action::kind)->toDictionary();
        Dictionary withStrayKeys = frame;
        withStrayKeys.insert_or_assign(QStringLiteral("Position"), Value(3));
        withStrayKeys.insert_or_assign(QStringLiteral("CheckText"), Value(QStringLiteral("x")));
        const auto restored = reloaded<Action>(withStrayKeys);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->toDictionary(), frame);
    } else {
        using Options = typename Action::OptionsType;
        // The defaults come from a newly constructed action, not the factory, and are the fallback
        // for every unusable value.
        const Options defaults = std::make_shared<Action>()->options();
        const Options options = withEveryFieldChanged(defaults);
        auto saved = std::make_shared<Action>();
        saved->setOptions(options);
        const Dictionary dictionary = saved->toDictionary();

        // One key at a time is removed or replaced; the other options still read.
        auto expectRead = [&](const auto& field, const std::optional<Value>& value, const auto& expected, const char* what) {
            const QString key = field.key().toString();
            Dictionary spoilt = dictionary;
            if (value)
                spoilt.insert_or_assign(key, *value);
            else
                spoilt.erase(key);
            Options expectedOptions = options;
            expectedOptions.*field.member() = expected;
            const auto restored = reloaded<Action>(spoilt);
            ASSERT_TRUE(restored);
            EXPECT_TRUE(restored->options() == expectedOptions) << key.toStdString() << ": " << what;
        };

        forEachOptionField<Options>([&](const auto& field) {
            using Member = std::remove_cvref_t<decltype(defaults.*field.member())>;
            const Member fallback = defaults.*field.member();
            // A missing key reads as the field's own missingValue when it has one, which may
            // differ from the default, and as the default otherwise.
            expectRead(field, std::nullopt, field.missingValue().value_or(fallback), "missing");
            for (const Value& value : mistyped<Member>())
                expectRead(field, value, fallback, "of another type");
            if constexpr (std::is_enum_v<Member>) {
                const auto last = static_cast<Member>(field.caseCount() - 1);
                // With caseCount 4, both 4 and -1 fall back to the default, while 3 and 3.0 both
                // read as the last case.
                expectRead(field, Value(field.caseCount()), fallback, "past the last case");
                expectRead(field, Value(-1), fallback, "negative");
                expectRead(field, Value(field.caseCount() - 1), last, "the last case");
                expectRead(field, Value(double(field.caseCount() - 1)), last, "the last case as an integral number");
            }
            if constexpr (std::is_same_v<Member, qint64>) {
                // An integral double is read as an integer, and a value below the field's minimum
                // is raised to that minimum rather than discarded: with minimum 1 the expected
                // value is max(-5, 1) = 1, and with no minimum it stays -5.
                const qint64 expected = std::max<qint64>(-5, field.minimum().value_or(-5));
                expectRead(field, Value(-5.0), expected, "a negative integral number");
            }
        });
    }
}
