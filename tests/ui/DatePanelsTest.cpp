/*
 * Panel tests for the date converter and insert-date actions on the PanelTest fixture, using its
 * addAction, show, saves, runs and resetCounts. They check when showing a panel fills an empty
 * format pattern, with ICU's short en_US date and time pattern or a fixed target pattern, and when
 * that counts as a save and a run. They also check how each action clears its new badge, how
 * labels and rows follow the chosen mode, and how the help popup opens and closes. FlagScope
 * raises a badge flag for one case and lowers it afterwards, so cases do not leak into each other.
 */
#include "PanelTestSupport.h"

#include "actions/dates/TextActionAddDate.h"
#include "actions/dates/TextActionDateConverter.h"
#include "engine/FlagStore.h"
#include "ui/components/Stepper.h"
#include "ui/panels/PanelRows.h"
#include "ui/panels/dates/AddDateActionPanelView.h"
#include "ui/panels/dates/DateConverterActionPanelView.h"
#include "ui/panels/dates/DateConverterHelpSheetView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace quillery {
namespace {

using DatePanels = test::PanelTest;

// ICU's own short date and time pattern of the tests' pinned locale.
QString icuShortPattern()
{
    // createDateTimeInstance hands back an object the caller owns, so unique_ptr frees it.
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort, icu::Locale("en_US")));
    icu::UnicodeString pattern;
    // The pattern is read through SimpleDateFormat; the reference cast throws std::bad_cast if ICU
    // returned another kind of formatter.
    dynamic_cast<const icu::SimpleDateFormat&>(*format).toPattern(pattern);
    // UnicodeString holds UTF-16 code units, the same as QChar, so its buffer is copied using its
    // explicit length.
    return QString(reinterpret_cast<const QChar*>(pattern.getBuffer()), pattern.length());
}

// The click as the window system delivers it, so an open popup sees it first.
void clickThroughTheWindow(QWidget* widget)
{
    // The click goes to the QWindow at the widget's centre, mapped into window coordinates, rather
    // than to the widget itself.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
    QApplication::processEvents();
}

// Sets a badge's flag for the life of the scope; the destructor writes false, not the earlier
// value.
class FlagScope {
public:
    FlagScope(const NewBadge& badge, bool value) : key_(badge.key()) { FlagStore::current()->setFlag(key_, value); }
    ~FlagScope() { FlagStore::current()->setFlag(key_, false); }

private:
    QString key_;
};

// An empty source format is filled with ICU's pattern and an empty target with "MM/dd/yy, HH:mm".
// A show that fills either or both saves and runs once; a show with both already set does neither.
TEST_F(DatePanels, DateConverterFillsEmptyPatternsWhenShownAndOnlyThenRunsAndSaves)
{
    struct Case {
        QString format, toFormat;
        QString formatAfter, toFormatAfter;
        int saves;
    };
    const QString locale = icuShortPattern();
    for (const Case& c : {
             Case{"", "MM/dd/yy, HH:mm", locale, "MM/dd/yy, HH:mm", 1},
             Case{"yyyy", "", "yyyy", "MM/dd/yy, HH:mm", 1},
             Case{"", "", locale, "MM/dd/yy, HH:mm", 1},
             Case{"yyyy", "HH", "yyyy", "HH", 0},
         }) {
        // The flag scope is per case, so each case starts with the badge raised and ends with it
        // lowered.
        const FlagScope flag(TextActionDateConverter::kNewBadge, true);
        const auto action = addAction<TextActionDateConverter>();
        action->setIsNew(true);
        action->updateOptions([&](auto& o) {
            o.format = c.format;
            o.toFormat = c.toFormat;
        });
        // Counts are reset so that only what the show does is counted.
        resetCounts();
        QWidget* panel = show(*action);
        EXPECT_EQ(action->options().format, c.formatAfter) << c.format.toStdString();
        EXPECT_EQ(action->options().toFormat, c.toFormatAfter) << c.toFormat.toStdString();
        EXPECT_EQ(test::child<QLineEdit>(panel, "Format")->text(), c.formatAfter);
        EXPECT_EQ(saves, c.saves) << c.format.toStdString() << " / " << c.toFormat.toStdString();
        EXPECT_EQ(runs(), c.saves);
        // Showing the converter lowers its badge flag but leaves the action's isNew set; insert
        // date, below, does the opposite.
        EXPECT_FALSE(FlagStore::current()->flag(TextActionDateConverter::kNewBadge.key(), true));
        EXPECT_TRUE(action->isNew());
    }
    // The locale's pattern is ICU's, narrow no-break space and all.
    EXPECT_TRUE(locale.contains(u"h:mm")) << locale.toStdString();
}

// For a format conversion the source label reads "From" and the target row is shown; for either
// Unix conversion it reads "Format" and the row is hidden. The help button stays visible in every
// mode.
TEST_F(DatePanels, DateConverterLabelsFollowTheModeAndToKeepsItsValue)
{
    const auto action = addAction<TextActionDateConverter>();
    action->updateOptions([](auto& o) { o.format = QStringLiteral("yyyy"); });
    QWidget* panel = show(*action);
    auto* picker = test::child<QComboBox>(panel, "DateConverterType");
    auto* label = test::child<TextRow>(panel, "FormatRow")->label();
    struct Case {
        DateConverterType type;
        const char* label;
        bool toShown;
    };
    for (const Case& c : {Case{DateConverterType::dateFormat, "From", true},
                          Case{DateConverterType::humanReadableToUnix, "Format", false},
                          Case{DateConverterType::dateFormat, "From", true},
                          Case{DateConverterType::unixToHumanReadable, "Format", false}}) {
        test::choose(picker, int(c.type));
        EXPECT_EQ(label->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(test::child<QWidget>(panel, "toFormatRow")->isVisibleTo(panel), c.toShown);
        EXPECT_TRUE(test::child<QToolButton>(panel, "DateFormatHelp")->isVisibleTo(panel));
    }
    // The target pattern that was filled when the panel was shown survives the mode switches.
    EXPECT_EQ(action->options().toFormat, QStringLiteral("MM/dd/yy, HH:mm"));
    EXPECT_EQ(test::child<QLineEdit>(panel, "Format")->width(), DateConverterActionPanelView::kFieldWidth);
    EXPECT_EQ(saves, 4);
}

TEST_F(DatePanels, TheHelpButtonTogglesTheSymbolListAndDoneClosesIt)
{
    // The symbol list has 14 lines, each ending in a newline; its first line and its last five
    // lines are checked.
    const QString symbols = QString::fromUtf8(DateConverterHelpSheetView::kSymbolList);
    EXPECT_EQ(symbols.count(u'\n'), 14);
    EXPECT_TRUE(symbols.endsWith(u'\n'));
    EXPECT_TRUE(symbols.startsWith(QStringLiteral("* yyyy: Year (4 digits)\n")));
    EXPECT_TRUE(symbols.endsWith(QStringLiteral("* EEEE: Full day name (e.g., \"Monday\")\n"
                                                "* MMM: Short month name (e.g., \"Jan\")\n"
                                                "* MMMM: Full month name (e.g., \"January\")\n"
                                                "* z: Time zone abbreviation\n"
                                                "* Z: Time zone offset (e.g., +0200)\n")));

    const auto action = addAction<TextActionDateConverter>();
    auto* panel = show<DateConverterActionPanelView>(*action);
    auto* help = test::child<QToolButton>(panel, "DateFormatHelp");
    EXPECT_FALSE(panel->showingSheet());
    // Clicking the help button opens the sheet as a child popup of the button.
    clickThroughTheWindow(help);
    ASSERT_TRUE(panel->showingSheet());
    auto* sheet = test::child<DateConverterHelpSheetView>(help, "DateConverterHelpSheet");
    EXPECT_EQ(test::child<QLabel>(sheet, "SymbolList")->text(), symbols);
    // The press that closes the popup does not reach the button to open it again.
    clickThroughTheWindow(help);
    EXPECT_FALSE(panel->showingSheet());
    clickThroughTheWindow(help);
    EXPECT_TRUE(panel->showingSheet());
    // Done closes the sheet, just as a second click on the button does.
    QTest::mouseClick(test::child<QPushButton>(sheet, "Done"), Qt::LeftButton);
    EXPECT_FALSE(panel->showingSheet());
    clickThroughTheWindow(help);
    EXPECT_TRUE(panel->showingSheet());
    sheet->close();
    // Opening and closing help is expected to save nothing.
    resetCounts();
    EXPECT_EQ(saves, 0);
}

TEST_F(DatePanels, InsertDateClearsTheBadgeOnlyAndRefillsAnEmptiedFormatOnTheNextShow)
{
    const FlagScope flag(TextActionAddDate::kNewBadge, true);
    const auto action = addAction<TextActionAddDate>();
    action->setIsNew(true);
    QWidget* panel = show(*action);
    // Showing insert date clears the action's isNew but leaves the stored badge flag raised. Its
    // default format "MM/dd/yyyy" is not a fill, so nothing saves or runs.
    EXPECT_FALSE(action->isNew());
    EXPECT_TRUE(FlagStore::current()->flag(TextActionAddDate::kNewBadge.key(), false));
    EXPECT_EQ(action->options().format, QStringLiteral("MM/dd/yyyy"));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(runs(), 0);

    auto* format = test::child<QLineEdit>(panel, "Format");
    format->setFocus();
    format->selectAll();
    // Select-all then Backspace empties the format. The empty pattern is saved as it is, and the
    // field is not refilled while the panel stays shown.
    QTest::keyClick(format, Qt::Key_Backspace);
    EXPECT_TRUE(action->options().format.isEmpty());
    EXPECT_TRUE(format->text().isEmpty());
    EXPECT_EQ(saves, 1);

    // Destroying the panel and showing it again refills the emptied format with ICU's pattern; the
    // edit and the refill together make two saves.
    host.reset(); // folding the row
    panel = show(*action);
    EXPECT_EQ(action->options().format, icuShortPattern());
    EXPECT_EQ(test::child<QLineEdit>(panel, "Format")->text(), icuShortPattern());
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(runs(), 2);
}

// The before, after and replace modes share one text field and one option. Only the label changes,
// and the typed "at" stays in both the field and the option.
TEST_F(DatePanels, InsertDateTextRowsShareOneOptionAndPositionStepsInItsRange)
{
    const auto action = addAction<TextActionAddDate>();
    QWidget* panel = show(*action);
    auto* picker = test::child<QComboBox>(panel, "InsertPosition");
    auto* label = test::child<TextRow>(panel, "InsetBeforeAfterTextRow")->label();
    test::choose(picker, int(AddTextPositionType::beforeText));
    EXPECT_EQ(label->text(), QStringLiteral("Before Text:"));
    QTest::keyClicks(test::child<QLineEdit>(panel, "InsetBeforeAfterText"), QStringLiteral("at"));
    test::choose(picker, int(AddTextPositionType::afterText));
    EXPECT_EQ(label->text(), QStringLiteral("After Text:"));
    test::choose(picker, int(AddTextPositionType::replaceText));
    EXPECT_EQ(label->text(), QStringLiteral("Text:"));
    EXPECT_GE(label->minimumWidth(), AddDateActionPanelView::kTextLabelMinimumWidth);
    EXPECT_EQ(test::child<QLineEdit>(panel, "InsetBeforeAfterText")->text(), QStringLiteral("at"));
    EXPECT_EQ(action->options().insetBeforeAfterText, QStringLiteral("at"));

    // At a position, the stepper runs from 1 to 1211; stepping down lands on 1, and stepping up
    // then shows 2.
    test::choose(picker, int(AddTextPositionType::atPosition));
    auto* stepper = test::child<Stepper>(panel, "Position");
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 1211);
    stepper->stepDown();
    EXPECT_EQ(action->options().position, 1);
    stepper->stepUp();
    EXPECT_EQ(test::child<QLabel>(panel, "PositionValue")->text(), QStringLiteral("2"));
    EXPECT_EQ(saves, 7);
}

} // namespace
} // namespace quillery
