/*
 * Tests how the result area picks and fills a view for the shared result. It checks the pure
 * choice function and the preview-page builder, and then ResultAreaView instances built on the
 * manager's screen context. These views follow changes to the result, the active sequence and its
 * actions, the workflow library, the view state and the preferences as each test makes them. The
 * fixture clears registered media views before and after each test, so label factories registered
 * in one test don't reach the next. Tests activate a sequence and finish its first run before
 * building views, so the tests' own results come after that run's.
 */
#include "UiTestSupport.h"

#include "ui/components/HtmlView.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/workflows/TextActionCallWorkflow.h"
#include "app/LimitNotice.h"
#include "ui/main/LargeTextView.h"
#include "ui/components/NoticeBar.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using test::FunctionAction;
using test::sequenceOf;

// An identity action that reports the given kind, so the chosen view depends only on its kind and
// enabled flag, never on what it outputs.
TextActionPtr actionOfKind(TextActionType type, bool enabled = true)
{
    auto action = std::make_shared<FunctionAction>([](const QString& text) { return text; }, type);
    action->setEnabled(enabled);
    return action;
}

// Rules are tried in order. A speech step last beats any marker. QR beats image even when the
// image marker comes first in the string. A QR marker counts anywhere in the text. A string that
// only resembles a marker is plain. Markdown beats monospaced. Error text is plain. With nothing
// set, the result is plain.
TEST(ResultViewChoice, FirstRuleThatHoldsDecides)
{
    const QString qr = kQRCodeMarker.toString() + QStringLiteral("text");
    const QString image = kImageLinkMarker.toString() + QStringLiteral("https://example.org/a.png");
    const QString both = image + qr;
    const struct {
        const char* name;
        bool speechLast;
        QString result;
        bool markdown;
        bool monospaced;
        ResultViewKind kind;
    } cases[] = {
        {"speech before every marker", true, both, true, true, ResultViewKind::speech},
        {"QR before image", false, both, true, true, ResultViewKind::qrCode},
        {"QR marker anywhere", false, QStringLiteral("before ") + qr, false, false, ResultViewKind::qrCode},
        {"image", false, image, true, true, ResultViewKind::image},
        {"markers are case-sensitive", false, QStringLiteral("[<_qr-code_>]x"), false, false, ResultViewKind::plain},
        {"Markdown before monospaced", false, QStringLiteral("# Title"), true, true, ResultViewKind::markdown},
        {"an error text is text", false, kErrorMarker.toString() + QStringLiteral("failed"), false, false, ResultViewKind::plain},
        {"monospaced", false, QStringLiteral("a,b"), false, true, ResultViewKind::monospaced},
        {"plain", false, QString(), false, false, ResultViewKind::plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseResultView(c.speechLast, c.result, c.markdown, c.monospaced), c.kind) << c.name;
}

TEST(ResultViewChoice, PreviewPageGetsTheViewportLineAtEveryHtmlTag)
{
    // The header replaces each lower-case opening tag and is 97 characters long, its leading
    // spaces and line feed included.
    const QString header = QStringLiteral("        <html>\n            "
                                          "<meta name=\"viewport\" content=\"width=device-width, shrink-to-fit=YES\">");
    EXPECT_EQ(header.size(), 97);
    // Closing tags stay as they are. A page with no lower-case opening tag, including "<HTML>",
    // comes back unchanged.
    EXPECT_EQ(previewPage(QStringLiteral("<html>a</html><html>b")), header + QStringLiteral("a</html>") + header + QStringLiteral("b"));
    EXPECT_EQ(previewPage(QStringLiteral("<p>plain</p>\n<HTML>")), QStringLiteral("<p>plain</p>\n<HTML>"));
}


class ResultArea : public test::UiTest {
protected:
    ResultArea() { ResultAreaView::unregisterMediaViews(); }
    ~ResultArea() override { ResultAreaView::unregisterMediaViews(); }

    // Writes the shared result directly, with no run, so the views react to the new result alone.
    void setResult(const QString& text) { manager.runs().setResultString(text); }

    // Activates the sequence and lets its first run, on the empty input, publish before the test
    // sets results of its own.
    void activateAndSettle(const TextActionSeqPtr& active)
    {
        activate(active);
        finishRuns();
    }

    // Each factory builds a label showing its kind's number, so a test can tell which factory made
    // the media view.
    static void registerLabels()
    {
        for (const ResultViewKind kind : {ResultViewKind::speech, ResultViewKind::qrCode, ResultViewKind::image}) {
            ResultAreaView::registerMediaView(kind, [kind](const ScreenContext&, QWidget* parent) {
                return new QLabel(QString::number(int(kind)), parent);
            });
        }
    }

    // A single replace step is neither speech nor Markdown, so this sequence's results show as
    // plain text unless a marker or the monospaced setting says otherwise.
    TextActionSeqPtr sequence = sequenceOf(QStringLiteral("Seq"), {actionOfKind(TextActionType::replaceString)});
};

TEST_F(ResultArea, ChoosesAgainWhenAnyInputToTheChoiceChanges)
{
    activateAndSettle(sequence);
    // The true flag builds the area with the player. The false one, built later, is the
    // full-screen twin.
    ResultAreaView area(manager.screenContext(), true);
    setResult(QStringLiteral("text"));
    EXPECT_EQ(area.currentKind(), ResultViewKind::plain);
    EXPECT_EQ(area.textEditor()->editor()->toPlainText(), QStringLiteral("text"));

    // The view is chosen again from the view state alone, without a new result.
    manager.viewState().setUseMonospacedFont(true);
    EXPECT_EQ(area.currentKind(), ResultViewKind::monospaced);

    // Until the media views are registered, their results show as read-only text.
    setResult(kQRCodeMarker.toString() + QStringLiteral("code"));
    EXPECT_EQ(area.currentKind(), ResultViewKind::qrCode);
    EXPECT_EQ(area.mediaView(), nullptr);
    EXPECT_TRUE(area.textEditor()->editor()->isReadOnly());

    setResult(QStringLiteral("# Title"));
    // A disabled Markdown step still switches the view to Markdown as soon as it is added, with no
    // new run.
    ActionList actions = sequence->actionsArray();
    actions.push_back(actionOfKind(TextActionType::markdownToHtml, false));
    sequence->setActionsArray(actions);
    EXPECT_EQ(area.currentKind(), ResultViewKind::markdown);

    // A result shows as the run that gave it made it: a speech step added later counts from the
    // next run on.
    actions.push_back(actionOfKind(TextActionType::textToSpeech));
    sequence->setActionsArray(actions);
    EXPECT_EQ(area.currentKind(), ResultViewKind::markdown);
    manager.runs().runNow();
    finishRuns();
    EXPECT_EQ(area.currentKind(), ResultViewKind::speech);
    // Without the player, the full-screen twin shows speech as a line of its own.
    ResultAreaView fullScreen(manager.screenContext(), false);
    EXPECT_EQ(fullScreen.currentKind(), ResultViewKind::speech);

    // A called workflow's speech step counts as it and the list of workflows change.
    const TextActionPtr speech = actionOfKind(TextActionType::textToSpeech);
    auto speak = sequenceOf(QStringLiteral("Speak"), {speech});
    speak->setId(QStringLiteral("speak"));
    manager.library().setWorkflowsSeqArray({speak});
    auto call = std::make_shared<TextActionCallWorkflow>();
    call->updateOptions([](TextActionCallWorkflowOptions& options) { options.workflowID = QStringLiteral("speak"); });
    // The caller's view follows the called workflow's speech step. Disabling it gives plain,
    // enabling it again gives speech, and emptying the library, which leaves the call pointing
    // nowhere, gives plain.
    activate(sequenceOf(QStringLiteral("Caller"), {call}));
    EXPECT_EQ(area.currentKind(), ResultViewKind::speech);
    ASSERT_TRUE(manager.editing().setActionEnabled(speak, speech->id(), false));
    EXPECT_EQ(area.currentKind(), ResultViewKind::plain);
    ASSERT_TRUE(manager.editing().setActionEnabled(speak, speech->id(), true));
    EXPECT_EQ(area.currentKind(), ResultViewKind::speech);
    manager.library().setWorkflowsSeqArray({});
    EXPECT_EQ(area.currentKind(), ResultViewKind::plain);

    // A sequence with no media kind brings back an editable text editor after the read-only QR
    // result.
    activate(sequenceOf(QStringLiteral("Other"), {actionOfKind(TextActionType::replaceString)}));
    EXPECT_EQ(area.currentKind(), ResultViewKind::plain);
    EXPECT_FALSE(area.textEditor()->editor()->isReadOnly());
}

// A result whose run had a step give up at a limit shows a notice that names the step, in the
// full-screen result too; the next run that reaches no limit takes it away.
TEST_F(ResultArea, ANoticeNamesTheStepThatGaveUp)
{
    auto repeat = std::make_shared<TextActionRepeatText>();
    // A repeat count of 2^27, that is 134,217,728 copies, makes the step give up at a limit. The
    // result stays at the input, "abc", and both views show the notice.
    repeat->setOptions({qint64(1) << 27, QStringLiteral("\\n")});
    activateAndSettle(sequenceOf(QStringLiteral("Seq"), {repeat}));
    ResultAreaView area(manager.screenContext(), true);
    ResultAreaView fullScreen(manager.screenContext(), false);
    EXPECT_TRUE(area.limitNoticeBar()->isHidden());

    manager.runs().setInputString(QStringLiteral("abc"));
    finishRuns();
    EXPECT_EQ(area.textEditor()->editor()->toPlainText(), QStringLiteral("abc"));
    for (const ResultAreaView* view : {&area, &fullScreen}) {
        EXPECT_FALSE(view->limitNoticeBar()->isHidden());
        EXPECT_EQ(view->limitNoticeBar()->notice(), limitNotice(*manager.runs().resultLimitReached()));
        EXPECT_TRUE(view->limitNoticeBar()->notice().startsWith(QStringLiteral("Step 1 “Repeat Text” gave up")));
    }

    // Two copies joined by "-" turn "ab" into "ab-ab". No limit is reached, so both notices hide.
    repeat->setOptions({2, QStringLiteral("-")});
    manager.runs().setInputString(QStringLiteral("ab"));
    finishRuns();
    EXPECT_EQ(area.textEditor()->editor()->toPlainText(), QStringLiteral("ab-ab"));
    EXPECT_TRUE(area.limitNoticeBar()->isHidden());
    EXPECT_TRUE(fullScreen.limitNoticeBar()->isHidden());
}

TEST_F(ResultArea, RegisteredMediaViewsAndTheSpaceUnderAQRCode)
{
    registerLabels();
    activateAndSettle(sequence);
    ResultAreaView area(manager.screenContext(), true);
    setResult(kQRCodeMarker.toString() + QStringLiteral("code"));
    ASSERT_NE(area.mediaView(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(area.mediaView())->text(), QString::number(int(ResultViewKind::qrCode)));
    // The spacer under the QR view may stretch from kQRCodeSpacing up to 20 pixels.
    const QWidget* spacer = area.mediaView()->parentWidget()->findChild<QWidget*>(QStringLiteral("qrCodeSpacer"));
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->minimumHeight(), ResultAreaView::kQRCodeSpacing);
    EXPECT_EQ(spacer->maximumHeight(), 20);

    setResult(kImageLinkMarker.toString() + QStringLiteral("https://example.org/a.png"));
    ASSERT_NE(area.mediaView(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(area.mediaView())->text(), QString::number(int(ResultViewKind::image)));
    // The spacer is there only for a QR result, and an image result has none.
    EXPECT_EQ(area.mediaView()->parentWidget()->findChild<QWidget*>(QStringLiteral("qrCodeSpacer")), nullptr);
}

TEST_F(ResultArea, TheSegmentSurvivesANewResultAndThePreviewConvertsOnAWorker)
{
    // A Markdown-to-HTML step makes the results show in the Markdown view. It opens on the HTML
    // segment and converts nothing until the preview is chosen.
    sequence->setActionsArray({actionOfKind(TextActionType::markdownToHtml)});
    activateAndSettle(sequence);
    ResultAreaView area(manager.screenContext(), true);
    auto* preview = static_cast<test::RecordingHtmlView*>(area.previewView());
    // The test converter wraps the Markdown in "<html>" at both ends, so previewPage adds the
    // viewport header twice; the count of 2 below checks this.
    area.setHtmlConverter([](const QString& markdown) { return QStringLiteral("<html>") + markdown + QStringLiteral("<html>"); });
    setResult(QStringLiteral("first"));
    EXPECT_EQ(area.mdViewerSelection(), ResultAreaView::kHtmlSegment);
    EXPECT_EQ(area.markdownEditor()->editor()->toPlainText(), QStringLiteral("first"));
    EXPECT_TRUE(preview->pages.isEmpty());

    QSignalSpy shown(&area, &ResultAreaView::previewShown);
    QTest::mouseClick(area.segmentButton(ResultAreaView::kPreviewSegment), Qt::LeftButton);
    EXPECT_EQ(area.mdViewerSelection(), ResultAreaView::kPreviewSegment);
    // The conversion runs on a worker, so the test waits up to five seconds for the page to be
    // shown.
    ASSERT_TRUE(shown.wait(5000));
    ASSERT_EQ(preview->pages.size(), 1);
    EXPECT_EQ(preview->pages.last(), previewPage(QStringLiteral("<html>first<html>")));
    EXPECT_EQ(preview->pages.last().count(QStringLiteral("viewport")), 2);

    // A new result keeps the segment; only the newest page is shown.
    setResult(QStringLiteral("second"));
    setResult(QStringLiteral("third"));
    EXPECT_EQ(area.mdViewerSelection(), ResultAreaView::kPreviewSegment);
    ASSERT_TRUE(shown.wait(5000));
    // Gives any late page time to arrive before the last one is checked.
    QTest::qWait(50);
    EXPECT_EQ(preview->pages.last(), previewPage(QStringLiteral("<html>third<html>")));
    EXPECT_FALSE(preview->pages.contains(previewPage(QStringLiteral("<html>second<html>"))));

    // Setting a new converter converts the current result again without a new result.
    area.setHtmlConverter([](const QString& markdown) { return QStringLiteral("<p>") + markdown + QStringLiteral("</p>"); });
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(preview->pages.last(), QStringLiteral("<p>third</p>"));
}

TEST_F(ResultArea, ThePreviewKeepsRawHtmlByDefault)
{
    sequence->setActionsArray({actionOfKind(TextActionType::markdownToHtml)});
    activateAndSettle(sequence);
    ResultAreaView area(manager.screenContext(), true);
    auto* preview = static_cast<test::RecordingHtmlView*>(area.previewView());
    QSignalSpy shown(&area, &ResultAreaView::previewShown);
    // With the default converter, raw HTML passes through, and the viewport line is still added.
    setResult(QStringLiteral("<html><body><b>bold</b></body></html>"));
    area.setMdViewerSelection(ResultAreaView::kPreviewSegment);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_TRUE(preview->pages.last().contains(QStringLiteral("<b>bold</b>")));
    EXPECT_TRUE(preview->pages.last().contains(QStringLiteral("name=\"viewport\"")));
}

TEST_F(ResultArea, FontsFollowTheSizeAndTheMonospacedSetting)
{
    activateAndSettle(sequence);
    ResultAreaView area(manager.screenContext(), true);
    const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // The editor follows the stored font size. The monospaced setting changes only the family, not
    // the size.
    manager.preferences().setFontSize(30);
    EXPECT_EQ(area.textEditor()->editor()->font().pointSize(), 30);
    EXPECT_NE(area.textEditor()->editor()->font().family(), fixedFamily);
    manager.viewState().setUseMonospacedFont(true);
    EXPECT_EQ(area.textEditor()->editor()->font().family(), fixedFamily);
    EXPECT_EQ(area.textEditor()->editor()->font().pointSize(), 30);
    // The Markdown view's editor keeps the default design.
    EXPECT_NE(area.markdownEditor()->editor()->font().family(), fixedFamily);
    // A size stored out of range is drawn within range.
    manager.preferences().setFontSize(999912);
    EXPECT_EQ(area.textEditor()->editor()->font().pointSize(), 200);
    manager.preferences().setFontSize(0);
    EXPECT_EQ(area.textEditor()->editor()->font().pointSize(), 6);
}

TEST_F(ResultArea, AnEditBecomesTheSharedResultWithoutReloading)
{
    activateAndSettle(sequence);
    ResultAreaView area(manager.screenContext(), true);
    setResult(QStringLiteral("abc"));
    QPlainTextEdit* editor = area.textEditor()->editor();
    editor->moveCursor(QTextCursor::End);
    // Typed text goes straight into the shared result. The cursor stays at 5, after "abcde", which
    // shows the editor's text was not replaced.
    QTest::keyClicks(editor, QStringLiteral("de"));
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("abcde"));
    EXPECT_EQ(editor->textCursor().position(), 5);
}

TEST_F(ResultArea, A64MiResultArrivesComplete)
{
    activateAndSettle(sequence);
    ResultAreaView area(manager.screenContext(), true);
    QString result;
    result.reserve(qsizetype(64) * 1024 * 1024);
    const QString line = QString(99, u'r') + u'\n';
    while (result.size() + line.size() <= qsizetype(64) * 1024 * 1024)
        result += line;
    result += QStringLiteral("end");
    setResult(result);
    // A result this large goes to the large view, which holds the same string data as the shared
    // result, not a copy.
    EXPECT_EQ(area.textEditor()->mode(), SizedTextEditor::Mode::largeView);
    LargeTextView* view = area.textEditor()->largeView();
    EXPECT_EQ(view->text().constData(), manager.runs().resultString().constData());
    // Indexing finishes in the background, so events are processed in 10 ms turns for up to 30
    // seconds before the lines are checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!view->isIndexed() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(view->isIndexed());
    EXPECT_EQ(view->lineCount(), result.size() / 100 + 1);
    EXPECT_EQ(view->line(view->lineCount() - 1), u"end");
    EXPECT_EQ(area.textEditor()->text().size(), result.size());
}

} // namespace
} // namespace quillery
