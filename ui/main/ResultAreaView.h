#pragma once

#include "app/ScreenContext.h"
#include "ui/main/ResultViewChoice.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QStackedWidget;

namespace quillery {

class HtmlView;
class NoticeBar;
class SizedTextEditor;

// The HTML of the preview page: every "<html>" of the converted text gets the viewport line.
[[nodiscard]] QString previewPage(const QString& convertedHtml);

// The result of the active sequence, shown by its kind: a media view, the Markdown view with its
// "HTML" and "PREVIEW" segments, or an editable text whose edits become the shared result. A
// result that a run published shows as the step that gave it in that run made it
// (RunController::resultStepType()). The choice is made again whenever the result or its run, the
// active sequence, its actions, the user's workflows (which it may call) or a setting that takes
// part changes. Above it, a notice names the step of the result's run that gave up at a limit,
// while one did. The full-screen result reuses it without the speech player: a speech result shows
// there as one line, the failure the player shows or where the audio is played.
class ResultAreaView : public QWidget {
    Q_OBJECT

public:
    // Markdown to the HTML of the preview; called on a worker.
    using HtmlConverter = std::function<QString(const QString& markdown)>;
    // Makes the view of a media result (speech, QR code or image) inside parent.
    using MediaViewFactory = std::function<QWidget*(const ScreenContext& context, QWidget* parent)>;

    static inline const QString kHtmlSegment = QStringLiteral("HTML");
    static inline const QString kPreviewSegment = QStringLiteral("PREVIEW");
    // The space under a QR code.
    static constexpr int kQRCodeSpacing = 20;

    // What the full-screen result says of a speech result that is no failure.
    static inline const QString kSpeechInPlayer = QStringLiteral("The speech is in the player under the input.");

    ResultAreaView(const ScreenContext& context, bool withSpeechPlayer, QWidget* parent = nullptr);
    ~ResultAreaView() override;

    // The media views register here; until one is, its results show as read-only text. Main
    // thread, before the areas are made.
    static void registerMediaView(ResultViewKind kind, MediaViewFactory factory);
    static void unregisterMediaViews();

    // Tests convert with a function of their own; by default the Markdown library's converter,
    // with raw HTML kept (the preview runs no script and loads nothing).
    void setHtmlConverter(HtmlConverter converter);

    ResultViewKind currentKind() const { return kind_; }
    QString mdViewerSelection() const { return mdViewerSelection_; }
    void setMdViewerSelection(const QString& segment);

    // The parts, for the screen's layout and for tests.
    SizedTextEditor* textEditor() const { return textEditor_; }
    SizedTextEditor* markdownEditor() const { return markdownEditor_; }
    HtmlView* previewView() const { return preview_; }
    NoticeBar* limitNoticeBar() const { return limitNotice_; }
    QAbstractButton* segmentButton(const QString& segment) const;
    // The media view in sight, or null.
    QWidget* mediaView() const;

signals:
    // A new preview page was handed to the web view.
    void previewShown();

private:
    void chooseView();
    void resultChanged();
    void applyFonts();
    void showText(SizedTextEditor* editor, quint64& shownGeneration);
    void refreshPreview();
    void previewArrived(quint64 generation, const QString& page);
    QWidget* mediaPage(ResultViewKind kind);
    void showSpeechLine();
    void watchActiveSequence();
    void showLimitNotice();

    ScreenContext context_;
    const bool withSpeechPlayer_;
    HtmlConverter converter_;
    ResultViewKind kind_ = ResultViewKind::plain;
    QString mdViewerSelection_ = kHtmlSegment;

    NoticeBar* limitNotice_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    SizedTextEditor* textEditor_ = nullptr;
    QWidget* markdownPage_ = nullptr;
    QButtonGroup* segments_ = nullptr;
    QStackedWidget* markdownPages_ = nullptr;
    SizedTextEditor* markdownEditor_ = nullptr;
    HtmlView* preview_ = nullptr;
    std::map<ResultViewKind, QWidget*> mediaPages_;
    // A speech result without the player; made when first needed.
    QLabel* speechLine_ = nullptr;

    // Each new result gets a number; an editor that shows an older one is loaded when it comes
    // into sight, so a large result goes only into the editor that shows it.
    quint64 resultGeneration_ = 1;
    quint64 textEditorGeneration_ = 0;
    quint64 markdownEditorGeneration_ = 0;
    quint64 previewGeneration_ = 0;
    quint64 previewRequested_ = 0;
    // The markers of the result, found once per result.
    ResultMarkers markers_;
    quint64 markersGeneration_ = 0;
    // The result is being written from one of the editors.
    bool writingBack_ = false;
    SizedTextEditor* editingEditor_ = nullptr;
    QMetaObject::Connection sequenceConnection_;
};

} // namespace quillery
