#include "UiTestSupport.h"

#include "engine/TextActionSeq.h"
#include "ui/main/FootToolBar.h"
#include "ui/main/InputResultView.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/sheets/ResultFullScreenView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using test::FunctionAction;
using test::sequenceOf;

// The main screen in a window; the full-screen sheet opens from its tool bar.
class FullScreenResult : public test::UiTest {
protected:
    FullScreenResult()
    {
        window.resize(700, 600);
        window.show();
        QApplication::processEvents();
    }

    static TextActionPtr ofKind(TextActionType kind)
    {
        return std::make_shared<FunctionAction>([](const QString& text) { return text; }, kind);
    }

    // The open sheet, or null.
    ResultFullScreenView* sheet() const
    {
        for (auto* dialog : screen->findChildren<ResultFullScreenView*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    ResultFullScreenView* openFromToolBar()
    {
        auto* bar = screen->findChild<FootToolBar*>();
        // The tool bar's first button is the full-screen one.
        QTest::mouseClick(bar->findChildren<QToolButton*>().value(0), Qt::LeftButton);
        QApplication::processEvents();
        return sheet();
    }

    QWidget window;
    InputResultView* screen = new InputResultView(manager.screenContext(), &window);
};

TEST_F(FullScreenResult, TheToolBarOpensItOverTheWholeWindowAndItsOwnFirstButtonClosesIt)
{
    activate(sequenceOf(QStringLiteral("Plain"), {ofKind(TextActionType::trimLines)}));
    manager.runs().setInputString(QStringLiteral("result"));
    finishRuns();
    ResultFullScreenView* opened = openFromToolBar();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(manager.viewState().vewFullResultsScreen());
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->size(), window.size());
    window.resize(800, 640);
    QApplication::processEvents();
    EXPECT_EQ(opened->size(), window.size());
    auto* area = test::child<ResultAreaView>(opened, "resultArea");
    EXPECT_EQ(area->textEditor()->text(), QStringLiteral("result"));

    auto* ownBar = test::child<FootToolBar>(opened, "toolBar");
    QTest::mouseClick(ownBar->findChildren<QToolButton*>().value(0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().vewFullResultsScreen());
    EXPECT_EQ(sheet(), nullptr);

    // "Close" and Esc close it as well, each clearing the flag.
    openFromToolBar();
    QTest::mouseClick(test::child<QPushButton>(sheet(), "closeButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().vewFullResultsScreen());
    openFromToolBar();
    QTest::keyClick(sheet(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().vewFullResultsScreen());
}

// A speech result shows what the player shows of it, never its marker nor a blank page.
TEST_F(FullScreenResult, ASpeechResultShowsItsFailureOrWhereThePlayerIsAndCopyCopiesNothing)
{
    activate(sequenceOf(QStringLiteral("Speak"), {ofKind(TextActionType::trimLines), ofKind(TextActionType::textToSpeech)}));
    manager.runs().setResultString(kErrorMarker.toString() + QStringLiteral("Error: Could not retrieve audio data"));
    ResultFullScreenView* opened = openFromToolBar();
    ASSERT_NE(opened, nullptr);
    auto* area = test::child<ResultAreaView>(opened, "resultArea");
    auto* line = test::child<QLabel>(area, "speechLine");
    EXPECT_EQ(area->currentKind(), ResultViewKind::speech);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Error: Could not retrieve audio data"));
    QTest::mouseClick(test::child<QPushButton>(opened, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), std::nullopt);

    // After a success the result is empty and the audio is in the player.
    manager.runs().setResultString(QString());
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), ResultAreaView::kSpeechInPlayer);

    // A plain result is copied exactly.
    activate(sequenceOf(QStringLiteral("Plain"), {ofKind(TextActionType::trimLines)}));
    manager.runs().setResultString(QStringLiteral("copied"));
    QTest::mouseClick(test::child<QPushButton>(opened, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("copied"));

    // Without a sequence the area goes and the tool bar stays.
    activate(nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(area->isVisible());
    EXPECT_TRUE(test::child<FootToolBar>(opened, "toolBar")->isVisible());
}

TEST_F(FullScreenResult, EachOpeningStartsAtHtml)
{
    activate(sequenceOf(QStringLiteral("Docs"), {ofKind(TextActionType::markdownToHtml)}));
    manager.runs().setResultString(QStringLiteral("# Title"));
    ResultFullScreenView* first = openFromToolBar();
    auto* area = test::child<ResultAreaView>(first, "resultArea");
    EXPECT_EQ(area->currentKind(), ResultViewKind::markdown);
    EXPECT_EQ(area->mdViewerSelection(), ResultAreaView::kHtmlSegment);
    area->setMdViewerSelection(ResultAreaView::kPreviewSegment);
    manager.viewState().setVewFullResultsScreen(false);
    QApplication::processEvents();

    ResultFullScreenView* second = openFromToolBar();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(test::child<ResultAreaView>(second, "resultArea")->mdViewerSelection(), ResultAreaView::kHtmlSegment);
}

} // namespace
} // namespace quillery
