/*
 * Checks how TextActionWithOptions reads, writes and keeps an options struct described by a tuple
 * of OptionField entries: a hook for a missing key, a lower bound, a double and a three-way enum
 * choice. The read helper makes a fresh action for each dictionary, so every case starts from the
 * struct's defaults. The second test reads a stored dictionary, hands the same dictionary to
 * keepUnreadEntries, and compares storedDictionary before and after an updateOptions edit.
 */
#include "engine/TextActionWithOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillery;

// The reader rules that no landed kind uses yet: a double option and the two per-field hooks. The
// rules every kind uses are covered through the catalog (tests/actions/catalog).

namespace {

// The raw values 0 to 2 are the three choices the Shape field allows.
enum class Shape : int { circle = 0, square = 1, star = 2 };

// These initialisers are the values a present but unreadable entry leaves in place.
struct ShapeOptions {
    QString suffix = QStringLiteral(". ");
    qint64 position = 10;
    double speed = 1.0;
    Shape shape = Shape::circle;

    friend bool operator==(const ShapeOptions&, const ShapeOptions&) = default;

    // whenMissing sets the value used when the key is absent, atLeast(0) makes a negative number
    // read as 0, and the 3 limits Shape to raw values below it.
    static constexpr std::tuple fields{
        OptionField{u"Suffix", &ShapeOptions::suffix}.whenMissing(u"_"),
        OptionField{u"Position", &ShapeOptions::position}.atLeast(0),
        OptionField{u"Speed", &ShapeOptions::speed},
        OptionField{u"Shape", &ShapeOptions::shape, 3},
    };
};

// The addSuffix kind is used only to construct the action; the options come from ShapeOptions.
class ShapeAction : public TextActionWithOptions<ShapeOptions> {
public:
    ShapeAction() : TextActionWithOptions(TextActionType::addSuffix, QStringLiteral("Shape")) {}
};

// A new action on each call, so no earlier read leaks into the result.
ShapeOptions read(const Dictionary& dictionary)
{
    ShapeAction action;
    action.readOptions(dictionary);
    return action.options();
}

} // namespace

TEST(OptionField, ReaderHooksAndDoubles)
{
    const Dictionary present = {{QStringLiteral("Suffix"), Value(u"!")},
                                {QStringLiteral("Position"), Value(3)},
                                {QStringLiteral("Speed"), Value(0.5)},
                                {QStringLiteral("Shape"), Value(2)}};
    // Every case but the first and the mistyped-suffix one leaves "Suffix" out, so its suffix is
    // the missing value "_"; -4.0 is integral, reads as a position and is raised to 0, and an
    // integer 2 reads as speed 2.0.
    const struct {
        const char* name;
        Dictionary dictionary;
        ShapeOptions expected;
    } cases[] = {
        {"all present", present, {QStringLiteral("!"), 3, 0.5, Shape::star}},
        {"all missing", {}, {QStringLiteral("_"), 10, 1.0, Shape::circle}},
        {"mistyped suffix keeps the default, not the missing value", {{QStringLiteral("Suffix"), Value(3)}},
         {QStringLiteral(". "), 10, 1.0, Shape::circle}},
        {"negative position reads as the minimum", {{QStringLiteral("Position"), Value(-4)}},
         {QStringLiteral("_"), 0, 1.0, Shape::circle}},
        {"negative integral number", {{QStringLiteral("Position"), Value(-4.0)}}, {QStringLiteral("_"), 0, 1.0, Shape::circle}},
        {"integer speed", {{QStringLiteral("Speed"), Value(2)}}, {QStringLiteral("_"), 10, 2.0, Shape::circle}},
        {"text speed", {{QStringLiteral("Speed"), Value(u"fast")}}, {QStringLiteral("_"), 10, 1.0, Shape::circle}},
        // No JSON form holds these, so taking them would make the workflow unexportable.
        {"infinite speed", {{QStringLiteral("Speed"), Value(-std::numeric_limits<double>::infinity())}},
         {QStringLiteral("_"), 10, 1.0, Shape::circle}},
        {"NaN speed", {{QStringLiteral("Speed"), Value(std::nan(""))}}, {QStringLiteral("_"), 10, 1.0, Shape::circle}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(read(c.dictionary) == c.expected) << c.name;

    ShapeAction action;
    action.setOptions({QStringLiteral("!"), 3, 0.5, Shape::star});
    // Shape is written as its raw integer and Speed as a double, and reading the written
    // dictionary back gives the same options.
    const Dictionary written = action.toDictionary();
    EXPECT_EQ(written.at(QStringLiteral("Speed")), Value(0.5));
    EXPECT_EQ(written.at(QStringLiteral("Shape")), Value(2));
    EXPECT_TRUE(read(written) == action.options());
}

// A value read as something else (a choice out of range, a number below its bound, another type)
// is written back as stored until the user edits that option; then the edit wins.
TEST(OptionField, ValuesReadOtherwiseAreWrittenBackUntilEdited)
{
    // 7 is past the three choices, -4 is below the bound and "fast" is not a number, so each reads
    // as something else.
    Dictionary stored = {{QStringLiteral("Shape"), Value(7)},
                         {QStringLiteral("Position"), Value(-4)},
                         {QStringLiteral("Speed"), Value(u"fast")}};
    ShapeAction action;
    action.readOptions(stored);
    // Remembers the stored entries, so storedDictionary writes them back unchanged even though the
    // options now differ.
    action.keepUnreadEntries(stored);
    ASSERT_TRUE(action.options() == (ShapeOptions{QStringLiteral("_"), 0, 1.0, Shape::circle}));

    const Dictionary saved = action.storedDictionary();
    for (const auto& [key, value] : stored)
        EXPECT_EQ(saved.at(key), value) << key.toStdString();

    // Only shape and position are edited, so Speed still writes back as the stored "fast".
    action.updateOptions([](ShapeOptions& options) {
        options.shape = Shape::square;
        options.position = 2;
    });
    const Dictionary edited = action.storedDictionary();
    EXPECT_EQ(edited.at(QStringLiteral("Shape")), Value(1));
    EXPECT_EQ(edited.at(QStringLiteral("Position")), Value(2));
    EXPECT_EQ(edited.at(QStringLiteral("Speed")), Value(u"fast"));
}
