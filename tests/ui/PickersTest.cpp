/*
 * Tests the symbol pickers, the search bar, the catalogue parser, the loader's sort order and the
 * colour swatches through their widgets. Each test builds a real picker over a window owned by the
 * fixture, drives it with simulated clicks, typing or direct text writes, and reads back the names
 * it shows. Paged pickers get an explicit list of names, while the single-page picker and the icon
 * picker read whatever source the catalogue is given. The fixture resets the catalogue source and
 * closes every top-level widget after each test, so neither a source nor an open picker carries
 * over to the next test.
 */
#include "UiTestSupport.h"

#include "ui/components/ColorTable.h"
#include "ui/pickers/ColorSwatchView.h"
#include "ui/pickers/IconPicker.h"
#include "ui/pickers/SFSearchBar.h"
#include "ui/pickers/SymbolCatalogue.h"
#include "ui/pickers/SymbolIcon.h"
#include "ui/pickers/SymbolPicker.h"
#include "ui/pickers/SymbolLoader.h"
#include "ui/pickers/SymbolsPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

// Builds names padded to three digits, so their generated order is also their code-point order;
// count 3 gives n000, n001, n002, and count 0 gives an empty list. Without the padding, "n10"
// would sort before "n2" and the whole-list comparisons against the sorted picker would fail.
QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

// A picker over the names given, open over a window.
class Pickers : public testing::Test {
protected:
    // The window is shown first, so every picker parented to it opens over a visible window.
    Pickers() { window.show(); }
    ~Pickers() override
    {
        // An empty source puts the catalogue back on its default, the shipped list read later in
        // this file, after tests that swap in a source of their own.
        SymbolCatalogue::setSource({});
        // Closes pickers left open as well as the window, then lets the close events run before
        // the next test starts.
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->close();
        QApplication::processEvents();
    }

    // The picker is a child of the window, so the fixture frees it. Processing events lets the
    // first page lay out before the caller reads it.
    SymbolsPicker* openPaged(const QStringList& names, const QString& selection = {}, bool autoDismiss = true)
    {
        auto* picker = new SymbolsPicker(selection, QStringLiteral("Choose Icon"), QStringLiteral("Search..."),
                                         autoDismiss, SymbolLoader(names), nullptr, &window);
        picker->open();
        QApplication::processEvents();
        return picker;
    }

    static bool loadMoreShown(const SymbolsPicker* picker)
    {
        // Asks whether the button would be visible with the picker shown, so the answer depends on
        // the button itself and not on whether the picker is open.
        return test::child<QPushButton>(picker, "loadMoreButton")->isVisibleTo(picker);
    }

    static void search(SymbolsPicker* picker, const QString& text)
    {
        // Writes the whole search text at once instead of typing, so each call replaces the
        // previous search completely.
        test::child<SFSearchBar>(picker, "searchBar")->setSearchText(text);
    }

    // Clicks the first cell showing the name. FAIL only leaves this helper, so the test carries on
    // after a missing cell is reported.
    static void pick(QWidget* picker, const QString& name)
    {
        for (auto* cell : picker->findChildren<SymbolIcon*>())
            if (cell->symbolName() == name)
                return QTest::mouseClick(cell, Qt::LeftButton);
        FAIL() << "no cell " << name.toStdString();
    }

    QWidget window;
};

// Load More shows on every page but the last. With 250 names the pages hold 100, 200 and then 250;
// exactly 200 names stop after two pages with no empty third page; 0 names show nothing.
TEST_F(Pickers, PagesOfAHundredUntilTheCatalogueEnds)
{
    const struct {
        int count;
        std::vector<int> shownAfterEachPage;
    } cases[] = {{250, {100, 200, 250}}, {200, {100, 200}}, {40, {40}}, {0, {0}}};
    for (const auto& c : cases) {
        SymbolsPicker* picker = openPaged(numberedNames(c.count));
        for (std::size_t page = 0; page < c.shownAfterEachPage.size(); ++page) {
            EXPECT_EQ(picker->shownSymbols().size(), c.shownAfterEachPage[page]) << c.count << " page " << page;
            // There is another page to load unless this is the last expected count.
            const bool more = page + 1 < c.shownAfterEachPage.size();
            EXPECT_EQ(loadMoreShown(picker), more) << c.count << " page " << page;
            if (more)
                QTest::mouseClick(test::child<QPushButton>(picker, "loadMoreButton"), Qt::LeftButton);
        }
        // After the final page, every name is shown, in order.
        EXPECT_EQ(picker->shownSymbols(), numberedNames(c.count));
        // Closes this picker, so the next case opens a fresh one.
        picker->reject();
    }
}

TEST_F(Pickers, CellsAreMadeAsTheyScrollIntoView)
{
    // Two clicks load all 250 names (100, 200, 250), but cells are only made as they come into
    // view.
    SymbolsPicker* picker = openPaged(numberedNames(250));
    QTest::mouseClick(test::child<QPushButton>(picker, "loadMoreButton"), Qt::LeftButton);
    QTest::mouseClick(test::child<QPushButton>(picker, "loadMoreButton"), Qt::LeftButton);
    const auto cellOf = [&](const QString& name) -> SymbolIcon* {
        for (auto* cell : picker->findChildren<SymbolIcon*>())
            if (cell->symbolName() == name)
                return cell;
        return nullptr;
    };
    // Before any scrolling, fewer cells than names exist, and the last name has no cell yet.
    EXPECT_LT(picker->findChildren<SymbolIcon*>().size(), 250);
    EXPECT_EQ(cellOf(QStringLiteral("n249")), nullptr);
    QApplication::processEvents();
    // Events are processed first so the scroll area has a range before the bar is moved.
    QScrollBar* bar = picker->findChild<QScrollArea*>()->verticalScrollBar();
    // The scroll range grows as the layout settles.
    do {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    } while (bar->value() < bar->maximum());
    // Once the bar rests at its maximum, the last cell exists and part of it is on screen.
    SymbolIcon* last = cellOf(QStringLiteral("n249"));
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->visibleRegion().isEmpty());
}

TEST_F(Pickers, ThePagedSearchIsAPrefixMatchOverTheWholeCatalogueAndClearingGoesBackToPageOne)
{
    QStringList names = numberedNames(250);
    names << QStringLiteral("arrow.down") << QStringLiteral("Arrow.Up") << QStringLiteral("square.and.arrow.down")
          << QStringLiteral(" blank");
    // The 254 names need three pages: 100, 100 and 54.
    SymbolsPicker* picker = openPaged(names);
    QTest::mouseClick(test::child<QPushButton>(picker, "loadMoreButton"), Qt::LeftButton);
    QTest::mouseClick(test::child<QPushButton>(picker, "loadMoreButton"), Qt::LeftButton);
    ASSERT_EQ(picker->shownSymbols().size(), 254);

    // The search covers all names, not only the loaded pages. It ignores case and matches at the
    // start only, so "square.and.arrow.down" is left out. A search result offers no Load More.
    search(picker, QStringLiteral("ARROW"));
    // In code-point order: "Arrow.Up" before "arrow.down".
    EXPECT_EQ(picker->shownSymbols(), QStringList({"Arrow.Up", "arrow.down"}));
    EXPECT_FALSE(loadMoreShown(picker));
    search(picker, QStringLiteral("arrow"));
    EXPECT_EQ(picker->shownSymbols(), QStringList({"Arrow.Up", "arrow.down"}));
    // A lone blank is a search: the names that start with one, and no "Load More".
    search(picker, QStringLiteral(" "));
    EXPECT_EQ(picker->shownSymbols(), QStringList({" blank"}));
    EXPECT_FALSE(loadMoreShown(picker));

    // Clearing the search drops the loaded pages and starts again from page one.
    search(picker, QString());
    EXPECT_EQ(picker->shownSymbols().size(), 100);
    EXPECT_TRUE(loadMoreShown(picker));
    EXPECT_EQ(picker->viewModel().symbolLoader().currentPage(), 1);
}

// Picking the name that is already selected keeps the picker open and emits nothing. Picking
// another name selects it, emits once and dismisses the picker.
TEST_F(Pickers, OnlyAChangedSelectionDismisses)
{
    const QStringList names = {QStringLiteral("a"), QStringLiteral("b")};
    SymbolsPicker* picker = openPaged(names, QStringLiteral("a"));
    QSignalSpy changes(picker, &SymbolsPicker::selectionChanged);
    pick(picker, QStringLiteral("a"));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(changes.count(), 0);
    pick(picker, QStringLiteral("b"));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->selection(), QStringLiteral("b"));
    EXPECT_EQ(changes.count(), 1);

    // Without auto-dismiss the picker stays and marks the new name.
    SymbolsPicker* staying = openPaged(names, QStringLiteral("a"), false);
    pick(staying, QStringLiteral("b"));
    EXPECT_TRUE(staying->isVisible());
    // Only the newly picked cell is marked, and the old selection loses its mark.
    for (auto* cell : staying->findChildren<SymbolIcon*>())
        EXPECT_EQ(cell->isSelection(), cell->symbolName() == QStringLiteral("b"));
    // The close button writes nothing.
    QTest::mouseClick(test::child<QToolButton>(staying, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(staying->isVisible());
    // Closing this way counts as a rejection, not an acceptance.
    EXPECT_EQ(staying->result(), QDialog::Rejected);
}

TEST_F(Pickers, TheSearchBarShowsClearWhileThereIsTextAndCancelFromAClickUntilPressed)
{
    // At first only the field shows. Clicking in it shows Cancel, and any text shows Clear. Clear
    // empties the text but keeps Cancel. Cancel empties the text and hides itself.
    SFSearchBar bar(QStringLiteral("Search..."));
    bar.show();
    auto* field = test::child<QLineEdit>(&bar, "searchField");
    auto* clear = test::child<QToolButton>(&bar, "clearButton");
    auto* cancel = test::child<QPushButton>(&bar, "cancelButton");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search..."));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(cancel->isVisible());

    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(cancel->isVisible());
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(bar.searchText(), QString());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(cancel->isVisible());

    QTest::keyClicks(field, QStringLiteral("c"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(bar.searchText(), QString());
    EXPECT_FALSE(cancel->isVisible());
}

TEST_F(Pickers, TheCatalogueSplitsAtLineFeedsOnlyAndTheLoaderSortsByCodePoint)
{
    // Blank lines and the final line feed leave no empty names. A carriage return stays part of
    // its name, and a leading blank is kept.
    EXPECT_EQ(SymbolCatalogue::parse(u"b\n\na\r\n\n c\n"), QStringList({"b", "a\r", " c"}));
    // U+FF21 sorts before U+1F600 by code point, not by UTF-16 unit.
    SymbolLoader loader({QStringLiteral("b"), QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBC\xA1"),
                         QStringLiteral("B")});
    // Upper-case "B" comes before lower-case "b" because its code point is lower.
    EXPECT_EQ(loader.allSymbols(), QStringList({QStringLiteral("B"), QStringLiteral("b"), QString::fromUtf8("\xEF\xBC\xA1"),
                                                QString::fromUtf8("\xF0\x9F\x98\x80")}));
    // The shipped catalogue: every name the icons know, one a line.
    SymbolCatalogue::setSource({});
    // Reads the default source, which was reset just above.
    const QStringList shipped = SymbolCatalogue::read();
    EXPECT_FALSE(shipped.isEmpty());
    EXPECT_TRUE(shipped.contains(QStringLiteral("star.fill")));
}

TEST_F(Pickers, TheSymbolPickerFindsSubstringsIgnoringCaseInFileOrder)
{
    // Unlike the paged picker, this one keeps file order, drops blank lines and matches a
    // substring anywhere in the name, ignoring case.
    SymbolCatalogue::setSource(
        [] { return SymbolCatalogue::parse(u"square.and.arrow.up\narrow.down\n\npencil\nArrow.Left\n"); });
    auto* picker = new SymbolPicker(QStringLiteral("pencil"), &window);
    picker->open();
    EXPECT_EQ(picker->shownSymbols(), QStringList({"square.and.arrow.up", "arrow.down", "pencil", "Arrow.Left"}));
    auto* search = test::child<QLineEdit>(picker, "searchField");
    search->setText(QStringLiteral("ARROW"));
    EXPECT_EQ(picker->shownSymbols(), QStringList({"square.and.arrow.up", "arrow.down", "Arrow.Left"}));
    search->setText(QStringLiteral("row.d"));
    EXPECT_EQ(picker->shownSymbols(), QStringList({"arrow.down"}));

    // "Cancel" changes nothing.
    QSignalSpy picks(picker, &SymbolPicker::symbolPicked);
    // Cancel closes the picker, emits no pick and leaves the symbol it started with.
    QTest::mouseClick(test::child<QPushButton>(picker, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picks.count(), 0);
    EXPECT_EQ(picker->symbol(), QStringLiteral("pencil"));

    EXPECT_EQ(dynamicColor(0.95, false), QColor::fromRgbF(0.95f, 0.95f, 1.0f));
    EXPECT_EQ(dynamicColor(1.0, false), QColor(Qt::white));
    EXPECT_EQ(dynamicColor(0.95, true), QColor(Qt::black));
}

TEST_F(Pickers, TheIconPickerStartsAtPencilAndShowsAPickAtOnce)
{
    // The source holds two names, so the grid is expected to hold exactly two cells, in source
    // order.
    SymbolCatalogue::setSource([] { return QStringList{QStringLiteral("pencil"), QStringLiteral("star.fill")}; });
    IconPicker button(&window);
    button.show();
    EXPECT_EQ(button.iconName(), QStringLiteral("pencil"));
    EXPECT_EQ(button.text(), QStringLiteral("pencil"));
    // The click opens a SymbolPicker as a child of the button. Picking the second cell updates the
    // name and the label at once and hides the picker.
    QTest::mouseClick(&button, Qt::LeftButton);
    auto* picker = button.findChild<SymbolPicker*>();
    ASSERT_NE(picker, nullptr);
    auto* cells = test::child<QWidget>(picker, "symbolGrid");
    ASSERT_EQ(cells->findChildren<QAbstractButton*>().size(), 2);
    QTest::mouseClick(cells->findChildren<QAbstractButton*>()[1], Qt::LeftButton);
    EXPECT_EQ(button.iconName(), QStringLiteral("star.fill"));
    EXPECT_EQ(button.text(), QStringLiteral("star.fill"));
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(Pickers, AtMostOneSwatchHasARingAndItFollowsTheSelection)
{
    ColorSwatchView swatches;
    // Sizes the view to the height it asks for at this width, so every swatch is drawn in the
    // grab.
    swatches.resize(300, swatches.heightForWidth(300));
    // A ring pixel: on the ring's circle, outside the swatch.
    const auto ringed = [&](const QString& name) {
        const QImage image = swatches.grab().toImage();
        const QRect swatch = swatches.swatchRect(name);
        if (swatch.isNull())
            return false;
        // The sample point lies on the ring's circle, one pixel inside its edge to the right of
        // the swatch centre. It matches only when a ring is drawn there in the swatch's own
        // colour.
        const QPoint onRing = swatch.center() + QPoint(ColorSwatchView::kRingSize / 2 - 1, 0);
        return image.pixelColor(onRing) == ColorTable::color(name);
    };
    const QStringList& names = ColorTable::swatchNames();
    // An empty selection and an unknown name give no ring, and a listed name gives exactly one.
    for (const QString& selection : {QString(), QStringLiteral("no such colour"), QStringLiteral("green2")}) {
        swatches.setSelection(selection);
        int rings = 0;
        for (const QString& name : names)
            rings += ringed(name) ? 1 : 0;
        EXPECT_EQ(rings, names.contains(selection) ? 1 : 0) << selection.toStdString();
        EXPECT_EQ(ringed(selection), names.contains(selection));
    }
    EXPECT_EQ(names.size(), 12);
}

} // namespace
} // namespace quillery
