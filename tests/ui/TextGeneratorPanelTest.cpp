/*
 * Tests the text generator's panel: which rows each generator kind shows, and how the More options
 * button reveals the word and sentence bounds. The fixture keeps the action and the shown panel so
 * its helpers can find widgets by object name. Stepper pairs must clamp against each other and
 * against their ceilings, saving once per real change. Imported values that break those bounds
 * must be shown as stored and never rewritten.
 */
#include "PanelTestSupport.h"

#include "actions/insert/TextActionTextGenerator.h"
#include "ui/components/Stepper.h"
#include "ui/panels/insert/TextGeneratorActionPanelView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quillery {
namespace {

class TextGeneratorPanel : public test::PanelTest {
protected:
    TextGeneratorActionPanelView* showGenerator()
    {
        action = addAction<TextActionTextGenerator>();
        // showPanel is separate from showGenerator so a test can rebuild the panel for an action
        // that already exists, as after host.reset() or readOptions.
        return showPanel();
    }
    TextGeneratorActionPanelView* showPanel()
    {
        panel = show<TextGeneratorActionPanelView>(*action);
        return panel;
    }
    void clickMore() { QTest::mouseClick(test::child<QPushButton>(panel, "MoreOptions"), Qt::LeftButton); }
    Stepper* stepper(const char* key) { return test::child<Stepper>(panel, key); }
    QString value(const char* key)
    {
        // Each stepper's value label is named after its key plus "Value", e.g.
        // "MinWordPerSentence" becomes "MinWordPerSentenceValue".
        return test::child<QLabel>(panel, (QByteArray(key) + "Value").constData())->text();
    }

    std::shared_ptr<TextActionTextGenerator> action;
    // Null until showPanel, and replaced each time a panel is shown.
    TextGeneratorActionPanelView* panel = nullptr;
};

// The rows of each kind with the bounds closed and open; the open state outlives changes of kind.
TEST_F(TextGeneratorPanel, RowsFollowTheKindAndTheBoundsButton)
{
    const QStringList top{"GeneratorTypeRow", "PositionTypeRow", "NumberOfElementsRow"};
    const QStringList newLine = top + QStringList{"NewLineRow"};
    const QStringList wordBounds{"MinWordPerSentenceRow", "MaxWordPerSentenceRow"};
    const QStringList sentenceBounds{"MinSentencesPerParagraphRow", "MaxSentencesPerParagraphRow"};
    const QStringList more{"MoreOptionsRow"};
    struct Case {
        TextGeneratorType kind;
        bool open;
        QStringList rows;
    };
    showGenerator();
    // Tracks the button's state, so clickMore fires only when a row wants the other state. The
    // fifth row opens the bounds; words and characters then hide them while viewAdvancedOptions
    // stays true, and sentence shows the word bounds again without a click.
    bool open = false;
    for (const Case& c : {
             Case{TextGeneratorType::paragraph, false, newLine + more},
             Case{TextGeneratorType::sentence, false, newLine + more},
             Case{TextGeneratorType::words, false, newLine},
             Case{TextGeneratorType::characters, false, top + QStringList{"BreakCharactersInWordsRow"}},
             Case{TextGeneratorType::paragraph, true, newLine + wordBounds + sentenceBounds + more},
             Case{TextGeneratorType::words, true, newLine},
             Case{TextGeneratorType::characters, true, top + QStringList{"BreakCharactersInWordsRow"}},
             Case{TextGeneratorType::sentence, true, newLine + wordBounds + more},
             Case{TextGeneratorType::paragraph, true, newLine + wordBounds + sentenceBounds + more},
         }) {
        // The kind is chosen before any toggle, so each row checks the rows of the new kind under
        // the carried-over open state.
        test::choose(test::child<QComboBox>(panel, "GeneratorType"), int(c.kind));
        if (c.open != open) {
            clickMore();
            open = c.open;
        }
        EXPECT_EQ(test::shownRows(panel), c.rows) << int(c.kind) << (c.open ? " open" : " closed");
        EXPECT_EQ(panel->viewAdvancedOptions(), c.open);
    }
}

TEST_F(TextGeneratorPanel, MoreOptionsOpensTheDefaultBoundsWithoutAnEdit)
{
    showGenerator();
    auto* button = test::child<QPushButton>(panel, "MoreOptions");
    EXPECT_EQ(button->text(), QStringLiteral("More options"));
    clickMore();
    EXPECT_EQ(button->text(), QStringLiteral("Less options"));
    EXPECT_EQ(QStringList({value("MinWordPerSentence"), value("MaxWordPerSentence"), value("MinSentencesPerParagraph"),
                           value("MaxSentencesPerParagraph")}),
              QStringList({"4", "16", "3", "9"}));
    clickMore();
    EXPECT_EQ(button->text(), QStringLiteral("More options"));
    EXPECT_FALSE(test::child<QWidget>(panel, "MinWordPerSentenceRow")->isVisibleTo(panel));
    // Showing and folding the defaults (4, 16, 3, 9) must write nothing and run nothing.
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(runs(), 0);
    EXPECT_FALSE(action->optionsChanged());

    // Folding the row forgets the state.
    clickMore();
    // The third click leaves the bounds open, so a closed panel after rebuilding shows that the
    // open state lives in the panel, not the action.
    host.reset();
    showPanel();
    EXPECT_FALSE(panel->viewAdvancedOptions());
}

TEST_F(TextGeneratorPanel, EachPairBoundsItselfAndStopsAtItsCeiling)
{
    showGenerator();
    clickMore();
    Stepper* minWords = stepper("MinWordPerSentence");
    Stepper* maxWords = stepper("MaxWordPerSentence");
    // Starting from the default 4, the minimum climbs only to the maximum 16. That is 12 real
    // steps, one save each; the 8 steps at the ceiling write nothing.
    for (int step = 0; step < 20; ++step)
        minWords->stepUp();
    EXPECT_EQ(action->options().minWordPerSentence, 16);
    EXPECT_EQ(saves, 12);
    // Raising the maximum to 17 first is what lets the minimum follow to 17.
    maxWords->stepUp();
    minWords->stepUp();
    EXPECT_EQ(action->options().maxWordPerSentence, 17);
    EXPECT_EQ(action->options().minWordPerSentence, 17);
    EXPECT_EQ(value("MinWordPerSentence"), QStringLiteral("17"));
    // The maximum cannot go below the minimum, which is 17, so stepping it down changes nothing.
    maxWords->stepDown();
    EXPECT_EQ(action->options().maxWordPerSentence, 17);

    Stepper* maxSentences = stepper("MaxSentencesPerParagraph");
    // From the default 9, ten steps down stop at the minimum of 3.
    for (int step = 0; step < 10; ++step)
        maxSentences->stepDown();
    EXPECT_EQ(action->options().maxSentencesPerParagraph, 3);
    // Every save came with a run.
    EXPECT_EQ(runs(), saves);

    // The ceilings, and the minimums' floor.
    action->updateOptions([](auto& o) {
        o.minWordPerSentence = 1;
        o.maxWordPerSentence = 1217;
        o.minSentencesPerParagraph = 1;
        o.maxSentencesPerParagraph = 1209;
    });
    // Each loop tries three steps. The maximums move one step (1217 to 1218, 1209 to 1210) and
    // then hold at their ceilings, and the minimums at 1 never fall below their floor.
    for (int step = 0; step < 3; ++step) {
        maxWords->stepUp();
        maxSentences->stepUp();
        minWords->stepDown();
        stepper("MinSentencesPerParagraph")->stepDown();
    }
    EXPECT_EQ(action->options().maxWordPerSentence, 1218);
    EXPECT_EQ(action->options().maxSentencesPerParagraph, 1210);
    EXPECT_EQ(action->options().minWordPerSentence, 1);
    EXPECT_EQ(action->options().minSentencesPerParagraph, 1);
}

// An imported pair the other way round (or past a ceiling) shows as stored, writes nothing, and
// each stepper's range is widened to hold its value rather than inverted.
TEST_F(TextGeneratorPanel, AnInvertedImportedPairShowsAsStoredAndWritesNothing)
{
    action = addAction<TextActionTextGenerator>();
    // Min 20 is above max 10, MinSentences 1300 is past the 1210 ceiling, and MaxSentences -2 is
    // below the floor of 1.
    action->readOptions(Dictionary{
        {QStringLiteral("MinWordPerSentence"), Value(qint64(20))},
        {QStringLiteral("MaxWordPerSentence"), Value(qint64(10))},
        {QStringLiteral("MinSentencesPerParagraph"), Value(qint64(1300))},
        {QStringLiteral("MaxSentencesPerParagraph"), Value(qint64(-2))},
    });
    const TextActionTextGeneratorOptions imported = action->options();
    resetCounts();
    showPanel();
    clickMore();
    EXPECT_EQ(value("MinWordPerSentence"), QStringLiteral("20"));
    EXPECT_EQ(value("MaxWordPerSentence"), QStringLiteral("10"));
    EXPECT_EQ(value("MaxSentencesPerParagraph"), QStringLiteral("-2"));
    struct Range {
        const char* key;
        qint64 minimum, maximum;
    };
    // Each range is widened just enough to hold its stored value. MinWord runs to 20 instead of
    // stopping at its partner 10, MaxWord starts at 10 instead of 20, MinSentences reaches 1300,
    // and MaxSentences starts at -2.
    for (const Range& r : {Range{"MinWordPerSentence", 1, 20}, Range{"MaxWordPerSentence", 10, 1218},
                           Range{"MinSentencesPerParagraph", 1, 1300}, Range{"MaxSentencesPerParagraph", -2, 1210}}) {
        EXPECT_EQ(stepper(r.key)->minimum(), r.minimum) << r.key;
        EXPECT_EQ(stepper(r.key)->maximum(), r.maximum) << r.key;
    }
    // Destroying the panel must not write back clamped values; the options must still equal the
    // snapshot taken before showing.
    host.reset();
    EXPECT_EQ(action->options(), imported);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(runs(), 0);
}

} // namespace
} // namespace quillery
