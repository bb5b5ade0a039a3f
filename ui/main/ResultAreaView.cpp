/*
 * Shows the shared result of the runs on one page of a stack, picked by chooseView from the
 * result's markers, the active sequence and the settings, and picked again on every signal that
 * can change that choice. Each result change raises a generation number. The editors and the
 * preview compare their own numbers with it, so a page loads only when it comes into sight, and
 * only once per result. Edits in either editor are written back to the run controller, and the
 * Markdown preview is converted on a worker and accepted only if it still belongs to the current
 * result.
 */
#include "ui/main/ResultAreaView.h"

#include "app/AppManager.h"
#include "app/LimitNotice.h"
#include "base/MainThread.h"
#include "formats/markup/MarkdownToHTML.h"
#include "ui/components/HtmlView.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/UiLogging.h"
#include "ui/components/NoticeBar.h"
#include "ui/main/SizedTextEditor.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillery {

namespace {

// One registry shared by every area and built on first use; an area that already built a media
// page keeps it even after the factory changes, since mediaPage caches pages.
std::map<ResultViewKind, ResultAreaView::MediaViewFactory>& mediaFactories()
{
    static std::map<ResultViewKind, ResultAreaView::MediaViewFactory> factories;
    return factories;
}

// True when any action of the sequence has the type; only the type is compared, and a null
// sequence gives false.
bool holdsKind(const TextActionSeqPtr& sequence, TextActionType type)
{
    if (!sequence)
        return false;
    const ActionList actions = sequence->actionsArray();
    return std::any_of(actions.begin(), actions.end(), [type](const TextActionPtr& action) { return action->type() == type; });
}

bool isMedia(ResultViewKind kind)
{
    return kind == ResultViewKind::speech || kind == ResultViewKind::qrCode || kind == ResultViewKind::image;
}

QString defaultConversion(const QString& markdown)
{
    return markup::markdownToHtml(markdown, markup::MarkdownOptions{.keepRawHtml = true});
}

} // namespace

// Every "<html>" is replaced by the header, which itself opens with "<html>" and adds the viewport
// line; converted text without that tag comes back unchanged.
QString previewPage(const QString& convertedHtml)
{
    static const QString header = QStringLiteral("        <html>\n            "
                                                 "<meta name=\"viewport\" content=\"width=device-width, shrink-to-fit=YES\">");
    QString page = convertedHtml;
    page.replace(QStringLiteral("<html>"), header);
    return page;
}

// The order of pages_ is the text editor, then the Markdown page; media pages and the speech line
// are appended later, when first needed.
ResultAreaView::ResultAreaView(const ScreenContext& context, bool withSpeechPlayer, QWidget* parent)
    : QWidget(parent), context_(context), withSpeechPlayer_(withSpeechPlayer), converter_(defaultConversion)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    limitNotice_ = new NoticeBar(this);
    layout->addWidget(limitNotice_);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    textEditor_ = new SizedTextEditor(true, pages_);
    textEditor_->setAccessibleName(tr("Result"));
    pages_->addWidget(textEditor_);

    markdownPage_ = new QWidget(pages_);
    auto* markdownLayout = new QVBoxLayout(markdownPage_);
    markdownLayout->setContentsMargins(0, 0, 0, 0);
    markdownLayout->setSpacing(0);
    // A segmented control: joined buttons, the chosen one in the accent colour.
    auto* segmentBox = new QWidget(markdownPage_);
    segmentBox->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); padding: 3px 12px; background: palette(button); }"
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"
        "QPushButton:focus { border-color: palette(highlight); }"
        "QPushButton#first { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
        "QPushButton#last { border-top-right-radius: 6px; border-bottom-right-radius: 6px; border-left: none; }"));
    auto* segmentRow = new QHBoxLayout(segmentBox);
    segmentRow->setContentsMargins(8, 6, 8, 6);
    segmentRow->setSpacing(0);
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    // The names first and last pick the rounded ends in the style sheet; the button text doubles
    // as the key that setMdViewerSelection checks.
    for (const QString& segment : {kHtmlSegment, kPreviewSegment}) {
        auto* button = new QPushButton(segment, segmentBox);
        button->setObjectName(segment == kHtmlSegment ? QStringLiteral("first") : QStringLiteral("last"));
        button->setCheckable(true);
        button->setChecked(segment == mdViewerSelection_);
        button->setFocusPolicy(Qt::TabFocus);
        segments_->addButton(button);
        segmentRow->addWidget(button, 1);
    }
    connect(segments_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { setMdViewerSelection(button->text()); });
    markdownLayout->addWidget(segmentBox);
    markdownPages_ = new QStackedWidget(markdownPage_);
    markdownEditor_ = new SizedTextEditor(true, markdownPages_);
    markdownEditor_->setAccessibleName(tr("Result"));
    preview_ = makeHtmlView(markdownPages_);
    markdownPages_->addWidget(markdownEditor_);
    markdownPages_->addWidget(preview_);
    markdownLayout->addWidget(markdownPages_, 1);
    pages_->addWidget(markdownPage_);

    // If setResultString announces the change before returning, resultChanged runs while
    // editingEditor_ names this editor, so that editor counts as already showing the new result
    // and is not reloaded over the user's typing.
    for (SizedTextEditor* editor : {textEditor_, markdownEditor_}) {
        connect(editor, &SizedTextEditor::edited, this, [this, editor](const QString& text) {
            editingEditor_ = editor;
            writingBack_ = true;
            context_.runs.setResultString(text);
            writingBack_ = false;
            editingEditor_ = nullptr;
        });
    }

    connect(&context_.runs, &RunController::resultStringChanged, this, &ResultAreaView::resultChanged);
    connect(&context_.runs, &RunController::resultLimitReachedChanged, this, &ResultAreaView::showLimitNotice);
    connect(&context_.runs, &RunController::resultOriginChanged, this, &ResultAreaView::chooseView);
    // The watch moves first, so that the new sequence's action changes are followed; then the view
    // is chosen for it.
    connect(&context_.app, &AppManager::activeActionsSeqChanged, this, [this] {
        watchActiveSequence();
        chooseView();
    });
    // A speech step may sit in a workflow the active sequence calls.
    connect(&context_.library, &WorkflowLibrary::workflowsSeqArrayChanged, this, &ResultAreaView::chooseView);
    connect(&context_.library, &WorkflowLibrary::workflowChanged, this, &ResultAreaView::chooseView);
    connect(&context_.viewState, &ViewState::useMonospacedFontChanged, this, &ResultAreaView::chooseView);
    connect(&context_.preferences, &Preferences::fontSizeChanged, this, &ResultAreaView::applyFonts);

    watchActiveSequence();
    applyFonts();
    chooseView();
    showLimitNotice();
}

ResultAreaView::~ResultAreaView() = default;

void ResultAreaView::registerMediaView(ResultViewKind kind, MediaViewFactory factory)
{
    mediaFactories()[kind] = std::move(factory);
}

void ResultAreaView::unregisterMediaViews() { mediaFactories().clear(); }

void ResultAreaView::setHtmlConverter(HtmlConverter converter)
{
    converter_ = std::move(converter);
    // Zeroing both counters lets refreshPreview ask again for the current result, since
    // generations start at 1, and lets that page pass the age check in previewArrived.
    previewGeneration_ = 0;
    previewRequested_ = 0;
    chooseView();
}

void ResultAreaView::showLimitNotice()
{
    // With no limit reached the notice is empty, which hides the bar.
    const std::optional<LimitReached>& reached = context_.runs.resultLimitReached();
    limitNotice_->setNotice(reached ? limitNotice(*reached) : QString());
}

void ResultAreaView::watchActiveSequence()
{
    // Drops the watch on the previous sequence; with no active sequence, nothing is watched
    // afterwards.
    disconnect(sequenceConnection_);
    if (const TextActionSeqPtr sequence = context_.app.activeActionsSeq())
        sequenceConnection_ = connect(sequence.get(), &TextActionSeq::actionsArrayChanged, this, &ResultAreaView::chooseView);
}

QAbstractButton* ResultAreaView::segmentButton(const QString& segment) const
{
    for (QAbstractButton* button : segments_->buttons()) {
        if (button->text() == segment)
            return button;
    }
    return nullptr;
}

QWidget* ResultAreaView::mediaView() const
{
    if (!isMedia(kind_))
        return nullptr;
    const auto page = mediaPages_.find(kind_);
    // Also null while the page of that kind has not been built, for example with no factory
    // registered; the view is found by the name mediaPage gives it.
    return page == mediaPages_.end() ? nullptr : page->second->findChild<QWidget*>(QStringLiteral("mediaView"));
}

void ResultAreaView::setMdViewerSelection(const QString& segment)
{
    // Any other text is ignored and leaves the selection as it was.
    if (segment != kHtmlSegment && segment != kPreviewSegment)
        return;
    mdViewerSelection_ = segment;
    // The group is exclusive, so checking this button unchecks the other, even when the call does
    // not come from a click.
    if (QAbstractButton* button = segmentButton(segment))
        button->setChecked(true);
    chooseView();
}

void ResultAreaView::resultChanged()
{
    // Every change makes all pages stale. Example: at generation 5 the user types in the text
    // editor, so the result becomes 6 and textEditorGeneration_ is set to 6. showText then leaves
    // that editor alone, while the Markdown editor, still at 5, reloads when shown.
    ++resultGeneration_;
    if (writingBack_) {
        // The editor already shows what the user typed.
        if (editingEditor_ == textEditor_)
            textEditorGeneration_ = resultGeneration_;
        else if (editingEditor_ == markdownEditor_)
            markdownEditorGeneration_ = resultGeneration_;
    }
    if (kind_ == ResultViewKind::markdown && mdViewerSelection_ == kPreviewSegment)
        qCDebug(lcUi) << "Name changed to !";
    chooseView();
}

void ResultAreaView::chooseView()
{
    const TextActionSeqPtr sequence = context_.app.activeActionsSeq();
    // Markers are searched once per generation, since a re-choice caused by a setting or a
    // sequence change leaves the text as it was.
    if (markersGeneration_ != resultGeneration_) {
        markers_ = findResultMarkers(context_.runs.resultString());
        markersGeneration_ = resultGeneration_;
    }
    kind_ = chooseResultView(context_.results.lastActionIsTextToSpeech(), markers_,
                             holdsKind(sequence, TextActionType::markdownToHtml),
                             context_.viewState.useMonospacedFont());

    // Without the player, a speech result shows only the line, never a media page.
    if (kind_ == ResultViewKind::speech && !withSpeechPlayer_) {
        showSpeechLine();
        return;
    }
    if (isMedia(kind_)) {
        // A media kind with no registered factory gets null here and falls through to the text
        // editor below.
        if (QWidget* page = mediaPage(kind_)) {
            pages_->setCurrentWidget(page);
            return;
        }
    }
    if (kind_ == ResultViewKind::markdown) {
        pages_->setCurrentWidget(markdownPage_);
        // Only the visible segment is brought up to date; the other catches up when it is
        // selected.
        if (mdViewerSelection_ == kHtmlSegment) {
            markdownPages_->setCurrentWidget(markdownEditor_);
            showText(markdownEditor_, markdownEditorGeneration_);
        } else {
            markdownPages_->setCurrentWidget(preview_);
            refreshPreview();
        }
        return;
    }
    // Plain or monospaced text, and media results whose view has not been registered.
    textEditor_->setReadOnly(isMedia(kind_));
    // The kind may have switched between plain and monospaced, which changes the text editor's
    // font.
    applyFonts();
    pages_->setCurrentWidget(textEditor_);
    showText(textEditor_, textEditorGeneration_);
}

void ResultAreaView::showText(SizedTextEditor* editor, quint64& shownGeneration)
{
    // An editor already at this generation is left untouched, so a re-choice never reloads a large
    // text.
    if (shownGeneration == resultGeneration_)
        return;
    shownGeneration = resultGeneration_;
    editor->setText(context_.runs.resultString());
}

void ResultAreaView::applyFonts()
{
    // Both fonts take the same point size; only the text editor switches to the system fixed font,
    // and only for the monospaced kind.
    const int size = editorPointSize(context_.preferences.fontSize());
    QFont regular = font();
    regular.setPointSize(size);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPointSize(size);
    textEditor_->setTextFont(kind_ == ResultViewKind::monospaced ? monospaced : regular);
    markdownEditor_->setTextFont(regular);
}

void ResultAreaView::refreshPreview()
{
    // One request per generation; repeated chooseView calls ask nothing new.
    if (previewRequested_ == resultGeneration_)
        return;
    const quint64 generation = resultGeneration_;
    previewRequested_ = generation;
    // The worker converts its own copy; a newer result makes this one's page obsolete.
    QPointer<ResultAreaView> guard(this);
    // The converter and the markdown are captured by value, so the worker reads neither the view
    // nor the run controller. The guard is checked only back on the main thread, where it is null
    // if the view was deleted meanwhile.
    runOnWorker([guard = std::move(guard), generation, converter = converter_, markdown = context_.runs.resultString()]() mutable {
        QString page = previewPage(converter(markdown));
        postToMainThread([guard = std::move(guard), generation, page = std::move(page)] {
            if (guard)
                guard->previewArrived(generation, page);
        });
    });
}

void ResultAreaView::previewArrived(quint64 generation, const QString& page)
{
    // A page for any generation but the current one is dropped. Example: a request for 3 is
    // pending when result 4 arrives; page 3 is then ignored, and page 4 shows when it comes.
    if (generation != resultGeneration_ || generation < previewGeneration_)
        return;
    previewGeneration_ = generation;
    preview_->setHtml(page);
    emit previewShown();
}

void ResultAreaView::showSpeechLine()
{
    if (!speechLine_) {
        // Built once, on first use; the plain text format keeps a failure message from being read
        // as markup.
        speechLine_ = new QLabel(pages_);
        speechLine_->setObjectName(QStringLiteral("speechLine"));
        speechLine_->setTextFormat(Qt::PlainText);
        speechLine_->setWordWrap(true);
        speechLine_->setAlignment(Qt::AlignCenter);
        speechLine_->setContentsMargins(16, 16, 16, 16);
        speechLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pages_->addWidget(speechLine_);
    }
    // What the player shows of the result: the failure, or else the player itself.
    const QString failure = speechFailureText(context_.runs.resultRequestFailed());
    speechLine_->setText(failure.isEmpty() ? kSpeechInPlayer : failure);
    // The placeholder colour marks the note about the player; a failure shows in the normal text
    // colour.
    speechLine_->setForegroundRole(failure.isEmpty() ? QPalette::PlaceholderText : QPalette::WindowText);
    pages_->setCurrentWidget(speechLine_);
}

QWidget* ResultAreaView::mediaPage(ResultViewKind kind)
{
    if (const auto existing = mediaPages_.find(kind); existing != mediaPages_.end())
        return existing->second;
    const auto factory = mediaFactories().find(kind);
    if (factory == mediaFactories().end())
        return nullptr;
    auto* page = new QWidget(pages_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* view = factory->second(context_, page);
    view->setObjectName(QStringLiteral("mediaView"));
    layout->addWidget(view, 1);
    // QR codes get a fixed gap of kQRCodeSpacing pixels below the view.
    if (kind == ResultViewKind::qrCode) {
        auto* spacer = new QWidget(page);
        spacer->setObjectName(QStringLiteral("qrCodeSpacer"));
        spacer->setFixedHeight(kQRCodeSpacing);
        layout->addWidget(spacer);
    }
    pages_->addWidget(page);
    mediaPages_.emplace(kind, page);
    return page;
}

} // namespace quillery
