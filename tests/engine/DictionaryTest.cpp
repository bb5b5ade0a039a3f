/*
 * Tests how a workflow (`TextActionSeq`) and its actions are written to and read back from a
 * `Dictionary` and from JSON text. Small helpers build raw action entries and workflow
 * dictionaries, so each reader can be fed stored data directly. The tests cover several paths: a
 * full round trip, entries the reader cannot use, keys and mistyped values that are kept until the
 * user edits them, and readers falling back to defaults. They also pin the exact JSON text and
 * check that the kept JSON text is rebuilt after every kind of edit. `BundleInfo::current()` is
 * global state, so the one test that changes it restores it at the end.
 */
#include "engine/ActionFactory.h"
#include "engine/BundleInfo.h"
#include "engine/TextActionSeq.h"
#include "engine/TextActionWithOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace quillery;

namespace {

// Builds a stored action entry with name "x" and the given id. The default id "A" lets cases that
// never look at ids skip it.
Dictionary actionEntry(Value type, const QString& id = QStringLiteral("A"))
{
    Dictionary entry{{QStringLiteral("Name"), QStringLiteral("x")}, {QStringLiteral("Id"), id}};
    // A null `type` leaves the "Type" key out entirely. This is how a case stands for an entry
    // with no kind at all, rather than one whose kind is null.
    if (!type.isNull())
        entry.insert_or_assign(QStringLiteral("Type"), type);
    return entry;
}

// A minimal options struct with one text field, so a test has an action whose options can be set,
// edited in place and read.
struct SuffixOptions {
    QString suffix = QStringLiteral(".");

    // Pairs the stored key "Suffix" with the member. The "option read" edit below passes exactly
    // this key.
    static constexpr std::tuple fields{OptionField{u"Suffix", &SuffixOptions::suffix}};
};

// An action with options, built only to check that option edits reach the workflow's JSON text.
class SuffixAction : public TextActionWithOptions<SuffixOptions> {
public:
    SuffixAction() : TextActionWithOptions(TextActionType::addSuffix, QStringLiteral("Suffix")) {}
};

// A stored workflow holding only a name and the given "Actions" value, so every other field is
// read from its fallback.
Dictionary workflowWith(ValueList actions)
{
    return {{QStringLiteral("Name"), QStringLiteral("W")}, {QStringLiteral("Actions"), std::move(actions)}};
}

} // namespace

// Sets every workflow field the API offers, plus a renamed, disabled step, and checks that each
// survives `toDictionary(true)` followed by `fromDictionary`.
TEST(Dictionaries, WorkflowRoundTrip)
{
    TextActionSeq source(QStringLiteral("Tidy"));
    source.setIcon(QStringLiteral("star"));
    source.setDescription(QStringLiteral("desc"));
    source.setColor(QStringLiteral("blue"));
    source.setIsFavorite(true);
    source.setIsDescriptionAlwaysVisible(true);
    source.setRunToLinesType(RunToLinesType::startingWithText);
    source.setFilterText(QStringLiteral("- "));
    source.setAllowToEdit(true);
    const TextActionPtr renamed = makeAction(TextActionType::stats);
    renamed->setName(QStringLiteral("Count it"));
    renamed->setEnabled(false);
    source.setActionsArray({makeAction(TextActionType::generateQRCode), renamed});

    // `true` adds "APPVersion", as the next test shows. The reader must accept that key too.
    const auto restored = TextActionSeq::fromDictionary(source.toDictionary(true));
    EXPECT_EQ(restored->id(), source.id());
    EXPECT_EQ(restored->name(), QStringLiteral("Tidy"));
    EXPECT_EQ(restored->icon(), QStringLiteral("star"));
    EXPECT_EQ(restored->description(), QStringLiteral("desc"));
    EXPECT_EQ(restored->color(), QStringLiteral("blue"));
    EXPECT_TRUE(restored->isFavorite());
    EXPECT_TRUE(restored->isDescriptionAlwaysVisible());
    EXPECT_EQ(restored->runToLinesType(), RunToLinesType::startingWithText);
    EXPECT_EQ(restored->filterText(), QStringLiteral("- "));
    // `allowToEdit` is set to true above but is expected false after reading, so it does not
    // travel through the dictionary.
    EXPECT_FALSE(restored->allowToEdit());

    const ActionList actions = restored->actionsArray();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->type(), TextActionType::generateQRCode);
    // Action ids are carried over unchanged, not regenerated on reading.
    EXPECT_EQ(actions[0]->id(), source.actionsArray()[0]->id());
    EXPECT_TRUE(actions[0]->enabled());
    // A renamed, disabled step keeps its name and state.
    EXPECT_EQ(actions[1]->type(), TextActionType::stats);
    EXPECT_EQ(actions[1]->id(), renamed->id());
    EXPECT_EQ(actions[1]->name(), QStringLiteral("Count it"));
    EXPECT_FALSE(actions[1]->enabled());
}

TEST(Dictionaries, ActionFrameAndAppVersion)
{
    const TextActionPtr action = makeAction(TextActionType::stats);
    const Dictionary frame = action->toDictionary();
    // A plain action without options writes exactly four keys: "Name", "Id", "Type" and "Enabled".
    // Any extra key would break this count.
    EXPECT_EQ(frame.size(), 4u);
    EXPECT_EQ(stringValue(frame, QStringLiteral("Name")), QStringLiteral("Text Statistics"));
    EXPECT_EQ(stringValue(frame, QStringLiteral("Id")), action->id());
    // 21 is the stored type code the reader maps back to `stats`. The cases below reuse it to mean
    // a readable entry.
    EXPECT_EQ(integerValue(frame, QStringLiteral("Type")), 21);
    EXPECT_EQ(boolValue(frame, QStringLiteral("Enabled")), true);

    // The current bundle info is shared by every test, so it is saved here and put back at the
    // end.
    const BundleInfo saved = BundleInfo::current();
    TextActionSeq workflow(QStringLiteral("W"));
    BundleInfo::setCurrent({QStringLiteral("3.0"), QStringLiteral("12")});
    // The version text is the version followed by the build in parentheses. Empty info gives just
    // "()".
    EXPECT_EQ(stringValue(workflow.toDictionary(true), QStringLiteral("APPVersion")), QStringLiteral("3.0(12)"));
    BundleInfo::setCurrent({});
    EXPECT_EQ(stringValue(workflow.toDictionary(true), QStringLiteral("APPVersion")), QStringLiteral("()"));
    // Without the flag, no "APPVersion" key is written at all.
    EXPECT_FALSE(workflow.toDictionary(false).contains(QStringLiteral("APPVersion")));
    BundleInfo::setCurrent(saved);
}

// Entries the reader cannot turn into a known action become unknown actions that keep the stored
// entry, and are written back unchanged.
TEST(Dictionaries, ActionEntriesThatCannotBeReadAreKeptAsUnknownActions)
{
    struct Case {
        const char* what;
        ValueList entries;
        // Kinds of the actions read, in order.
        std::vector<TextActionType> kinds;
    };
    const auto unknown = TextActionType::unknown;
    const auto stats = TextActionType::stats;
    // In the first case, 48, -1, the text "21" and a missing type are all unreadable. Both 21 and
    // 21.0 read as `stats`, so a whole-valued double counts as the integer.
    const Case cases[] = {
        {"entries without a kind this version reads",
         {actionEntry(48, QStringLiteral("a")), actionEntry(-1, QStringLiteral("b")),
          actionEntry(QStringLiteral("21"), QStringLiteral("c")), actionEntry(Value(), QStringLiteral("d")),
          actionEntry(21, QStringLiteral("e")), actionEntry(21.0, QStringLiteral("f"))},
         {unknown, unknown, unknown, unknown, stats, stats}},
        // Not an action list: none of its entries runs, all are kept.
        {"a list with a non-dictionary", {actionEntry(21), Value(QStringLiteral("junk"))}, {unknown, unknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the second case, one non-dictionary entry turns the stats entry beside it into an
        // unknown action as well.
        const auto workflow = TextActionSeq::fromDictionary(workflowWith(c.entries));
        const ActionList actions = workflow->actionsArray();
        ASSERT_EQ(actions.size(), c.kinds.size());
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]->type(), c.kinds[i]) << i;
            if (c.kinds[i] == unknown) {
                EXPECT_EQ(actions[i]->name(), QStringLiteral("Unknown action"));
                EXPECT_FALSE(actions[i]->hasOptions());
                // Only dictionary entries carry an "Id" the unknown action can take over; the text
                // entry "junk" has none.
                if (const Dictionary* entry = c.entries[i].asDictionary()) {
                    EXPECT_EQ(actions[i]->id(), stringValue(*entry, QStringLiteral("Id")));
                }
            }
        }
        // Written back as they were stored; the kinds that were read add their "Enabled".
        const ValueList written = *workflow->toDictionary(false).at(QStringLiteral("Actions")).asList();
        ASSERT_EQ(written.size(), c.entries.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            Value expected = c.entries[i];
            if (c.kinds[i] != unknown) {
                Dictionary withEnabled = *expected.asDictionary();
                withEnabled.insert_or_assign(QStringLiteral("Enabled"), true);
                expected = withEnabled;
            }
            EXPECT_EQ(written[i], expected) << i;
        }
        // A copy keeps the entries too, under new ids.
        const ValueList copied = *workflow->copy()->toDictionary(false).at(QStringLiteral("Actions")).asList();
        ASSERT_EQ(copied.size(), written.size());
        // Only the first entry is compared, since it is a dictionary in both cases. The copy must
        // give it a fresh id even though it was kept as unknown.
        if (const Dictionary* first = copied[0].asDictionary()) {
            EXPECT_NE(stringValue(*first, QStringLiteral("Id")), stringValue(*written[0].asDictionary(), QStringLiteral("Id")));
        }
    }
}

// Null and non-finite entries are dropped on reading, so they never force the list into the
// unknown state. Text still does.
TEST(Dictionaries, EntriesNoStoreCanHoldDoNotDecideWhetherTheListRuns)
{
    // A null (the settings file leaves it out) or a value holding a non-finite number is dropped
    // on reading; had it kept the rest from running, the saved list would read otherwise.
    struct Case {
        const char* what;
        ValueList entries;
        std::vector<TextActionType> kinds;
    };
    const auto unknown = TextActionType::unknown;
    const auto stats = TextActionType::stats;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // In the last case, NaN and the null are dropped, leaving the stats entry and "junk". "junk"
    // turns both of them into unknown actions.
    const Case cases[] = {
        {"a non-finite number", {actionEntry(21), Value(nan)}, {stats}},
        {"a null", {Value(), actionEntry(21)}, {stats}},
        {"a list holding an infinity", {actionEntry(21), ValueList{1, infinity}, Value()}, {stats}},
        // Text still keeps the list from running; the dropped entries are only left out.
        {"text beside them", {actionEntry(21), Value(nan), QStringLiteral("junk"), Value()}, {unknown, unknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto workflow = TextActionSeq::fromDictionary(workflowWith(c.entries));
        std::vector<TextActionType> kinds;
        for (const TextActionPtr& action : workflow->actionsArray())
            kinds.push_back(action->type());
        EXPECT_EQ(kinds, c.kinds);

        // Writing and reading again must give the same dictionary and the same kinds. Dropping
        // entries is therefore stable across saves.
        const Dictionary stored = workflow->toDictionary(false);
        const auto reread = TextActionSeq::fromDictionary(stored);
        EXPECT_EQ(reread->toDictionary(false), stored);
        ASSERT_EQ(reread->actionsArray().size(), kinds.size());
        for (std::size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ(reread->actionsArray()[i]->type(), kinds[i]) << i;
    }
}

// Keys the reader does not know, and known keys holding a value of the wrong type, are written
// back as stored until the user sets that field.
TEST(Dictionaries, SavingKeepsUnknownKeysAndValuesOfAnotherTypeUntilTheyAreEdited)
{
    const Dictionary future{{QStringLiteral("Layers"), ValueList{1, QStringLiteral("two")}}};
    Dictionary action = actionEntry(21, QStringLiteral("A"));
    action.insert_or_assign(QStringLiteral("Shade"), QStringLiteral("teal"));
    // "Enabled" holding text reads as enabled (checked below), yet is written back as "yes".
    action.insert_or_assign(QStringLiteral("Enabled"), QStringLiteral("yes"));
    Dictionary stored = workflowWith({action});
    stored.insert_or_assign(QStringLiteral("Id"), QStringLiteral("W1"));
    stored.insert_or_assign(QStringLiteral("Future"), future);
    // An integer icon reads as the default "flowchart" but is written back as 7.
    stored.insert_or_assign(QStringLiteral("Icon"), 7);
    stored.insert_or_assign(QStringLiteral("isFavorite"), QStringLiteral("true"));
    // This old version is replaced on saving by the current one.
    stored.insert_or_assign(QStringLiteral("APPVersion"), QStringLiteral("0.1(1)"));

    const auto workflow = TextActionSeq::fromDictionary(stored);
    EXPECT_EQ(workflow->icon(), QStringLiteral("flowchart"));
    EXPECT_TRUE(workflow->actionsArray().front()->enabled());

    const auto check = [&](const Dictionary& written) {
        EXPECT_EQ(written.at(QStringLiteral("Future")), Value(future));
        EXPECT_EQ(written.at(QStringLiteral("Icon")), Value(7));
        EXPECT_EQ(written.at(QStringLiteral("isFavorite")), Value(QStringLiteral("true")));
        const Dictionary& writtenAction = *written.at(QStringLiteral("Actions")).asList()->front().asDictionary();
        EXPECT_EQ(writtenAction.at(QStringLiteral("Shade")), Value(QStringLiteral("teal")));
        EXPECT_EQ(writtenAction.at(QStringLiteral("Enabled")), Value(QStringLiteral("yes")));
    };
    const Dictionary saved = workflow->toDictionary(true);
    check(saved);
    // The version is always this one's.
    EXPECT_EQ(saved.at(QStringLiteral("APPVersion")), Value(BundleInfo::current().versionText()));
    // The kept values must also survive `copy()` and a trip through JSON text.
    check(workflow->copy()->toDictionary(true));
    check(TextActionSeq::fromJSONString(workflow->toJSONString())->toDictionary(false));

    // What the user sets is written instead.
    workflow->setIcon(QStringLiteral("star"));
    // `actionsArray()` returns the shared action objects, so this edits the workflow's own step.
    workflow->actionsArray().front()->setEnabled(false);
    const Dictionary edited = workflow->toDictionary(false);
    EXPECT_EQ(edited.at(QStringLiteral("Icon")), Value(QStringLiteral("star")));
    EXPECT_EQ(edited.at(QStringLiteral("Actions")).asList()->front().asDictionary()->at(QStringLiteral("Enabled")),
              Value(false));
    EXPECT_EQ(edited.at(QStringLiteral("Future")), Value(future));
    // Set back to what was read in their place, they stay what the user set.
    workflow->setIcon(QStringLiteral("flowchart"));
    workflow->actionsArray().front()->setEnabled(true);
    const Dictionary setBack = workflow->toDictionary(false);
    EXPECT_EQ(setBack.at(QStringLiteral("Icon")), Value(QStringLiteral("flowchart")));
    EXPECT_EQ(setBack.at(QStringLiteral("Actions")).asList()->front().asDictionary()->at(QStringLiteral("Enabled")),
              Value(true));
    // `isFavorite` was never set, so its stored text is still kept.
    EXPECT_EQ(setBack.at(QStringLiteral("isFavorite")), Value(QStringLiteral("true")));

    // "Actions" of another type stays until the actions change, even back to none.
    const auto noList = TextActionSeq::fromDictionary({{QStringLiteral("Actions"), QStringLiteral("none")}});
    EXPECT_TRUE(noList->actionsArray().empty());
    EXPECT_EQ(noList->toDictionary(false).at(QStringLiteral("Actions")), Value(QStringLiteral("none")));
    noList->setActionsArray({makeAction(TextActionType::stats)});
    EXPECT_TRUE(noList->toDictionary(false).at(QStringLiteral("Actions")).isList());
    noList->setActionsArray({});
    EXPECT_EQ(noList->toDictionary(false).at(QStringLiteral("Actions")), Value(ValueList{}));
    // A list of actions is read, never kept: emptied, it is written empty.
    const auto listed = TextActionSeq::fromDictionary(stored);
    listed->setActionsArray({});
    EXPECT_EQ(listed->toDictionary(false).at(QStringLiteral("Actions")), Value(ValueList{}));
    EXPECT_EQ(TextActionSeq::fromDictionary(listed->toDictionary(false))->toDictionary(false).at(QStringLiteral("Actions")),
              Value(ValueList{}));
}

TEST(Dictionaries, WorkflowReaderFallbacks)
{
    // An empty dictionary gives an empty name, a freshly made 36-character id, the "flowchart"
    // icon and no actions.
    const auto empty = TextActionSeq::fromDictionary({});
    EXPECT_EQ(empty->name(), QString());
    EXPECT_EQ(empty->id().size(), 36);
    EXPECT_EQ(empty->icon(), QStringLiteral("flowchart"));
    EXPECT_TRUE(empty->actionsArray().empty());

    // Values of the wrong type are not converted. The text "true" leaves `isFavorite` false, and a
    // number name gives an empty name.
    const auto mistyped = TextActionSeq::fromDictionary({
        {QStringLiteral("Name"), 5},
        {QStringLiteral("Id"), true},
        {QStringLiteral("Icon"), 1},
        {QStringLiteral("isFavorite"), QStringLiteral("true")},
        {QStringLiteral("Actions"), QStringLiteral("none")},
    });
    EXPECT_EQ(mistyped->name(), QString());
    EXPECT_EQ(mistyped->icon(), QStringLiteral("flowchart"));
    EXPECT_FALSE(mistyped->isFavorite());

    // Only an in-range whole number (4 or 4.0) selects a mode. Out-of-range, fractional, boolean
    // and text values fall back to `allLines`.
    const std::pair<Value, RunToLinesType> modes[] = {
        {5, RunToLinesType::allLines},
        {-1, RunToLinesType::allLines},
        {4, RunToLinesType::regex},
        {4.0, RunToLinesType::regex},
        {4.5, RunToLinesType::allLines},
        {true, RunToLinesType::allLines},
        {QStringLiteral("4"), RunToLinesType::allLines},
    };
    for (const auto& [stored, expected] : modes) {
        const auto workflow = TextActionSeq::fromDictionary({{QStringLiteral("RunToLinesType"), stored}});
        EXPECT_EQ(workflow->runToLinesType(), expected);
    }
}

// Keys come out in byte order, so uppercase keys precede "isDescriptionAlwaysVisible" and
// "isFavorite". "/" is escaped as `\/`. No "APPVersion" appears in this text.
TEST(Dictionaries, GoldenJSONText)
{
    TextActionSeq workflow(QStringLiteral("a/b"));
    workflow.setId(QStringLiteral("W"));
    const TextActionPtr stats = makeAction(TextActionType::stats);
    stats->setId(QStringLiteral("A"));
    workflow.setActionsArray({stats});
    EXPECT_EQ(workflow.toJSONString(),
              QStringLiteral(R"({"Actions":[{"Enabled":true,"Id":"A","Name":"Text Statistics","Type":21}],)"
                             R"("Color":"","Description":"","FilterText":"","Icon":"flowchart","Id":"W","Name":"a\/b",)"
                             R"("RunToLinesType":0,"isDescriptionAlwaysVisible":false,"isFavorite":false})"));
}

TEST(Dictionaries, JSONTextReader)
{
    // Non-ASCII letters and embedded quotes must survive writing and parsing.
    TextActionSeq workflow(QStringLiteral("Ünïcode \"quoted\""));
    workflow.setActionsArray({makeAction(TextActionType::stats)});
    const auto restored = TextActionSeq::fromJSONString(workflow.toJSONString());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->id(), workflow.id());
    EXPECT_EQ(restored->name(), workflow.name());
    EXPECT_EQ(restored->actionsArray().size(), 1u);

    // Text that does not parse, or that parses to something other than an object, gives a null
    // workflow.
    for (const char* text : {"[1,2]", "3", "\"x\"", "not json", "", "{\"Name\":"})
        EXPECT_FALSE(TextActionSeq::fromJSONString(QString::fromUtf8(text))) << text;
}

// The text is kept between calls: every change of the workflow or of one of its actions must show
// in the next one.
TEST(Dictionaries, JSONTextFollowsEveryChange)
{
    TextActionSeq workflow(QStringLiteral("W"));
    const TextActionPtr stats = makeAction(TextActionType::stats);
    // The workflow holds these same objects. Edits made through `stats` and `suffix` therefore
    // reach it directly, and must still reach its kept text.
    const auto suffix = std::make_shared<SuffixAction>();
    workflow.setActionsArray({stats, suffix});
    // Each edit changes something compared with the state left by the edits before it. "option
    // set" differs from the default ".", the in-place edit turns "!" into "!?", and removing
    // `stats` comes last because earlier edits use it.
    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"id", [&] { workflow.setId(QStringLiteral("W2")); }},
        {"name", [&] { workflow.setName(QStringLiteral("renamed")); }},
        {"icon", [&] { workflow.setIcon(QStringLiteral("star")); }},
        {"description", [&] { workflow.setDescription(QStringLiteral("d")); }},
        {"color", [&] { workflow.setColor(QStringLiteral("red")); }},
        {"favourite", [&] { workflow.setIsFavorite(true); }},
        {"description shown", [&] { workflow.setIsDescriptionAlwaysVisible(true); }},
        {"lines", [&] { workflow.setRunToLinesType(RunToLinesType::regex); }},
        {"filter", [&] { workflow.setFilterText(QStringLiteral("x+")); }},
        {"action renamed", [&] { stats->setName(QStringLiteral("Count")); }},
        {"action disabled", [&] { stats->setEnabled(false); }},
        {"action id", [&] { stats->setId(QStringLiteral("A2")); }},
        {"option set", [&] { suffix->setOptions({QStringLiteral("!")}); }},
        {"option changed in place", [&] { suffix->updateOptions([](SuffixOptions& o) { o.suffix += u'?'; }); }},
        {"option read", [&] { suffix->readOptions({{QStringLiteral("Suffix"), QStringLiteral(";")}}); }},
        {"action removed", [&] { workflow.setActionsArray({suffix}); }},
    };
    for (const auto& e : edits) {
        // Calling this before the edit makes sure the text has been built and kept, so the edit
        // must actually replace it.
        const QString before = workflow.toJSONString();
        e.edit();
        const QString after = workflow.toJSONString();
        EXPECT_NE(after, before) << e.what;
        // A fresh workflow from the same dictionary has never made its text.
        EXPECT_EQ(after, TextActionSeq::fromDictionary(workflow.toDictionary(false))->toJSONString()) << e.what;
    }
}
