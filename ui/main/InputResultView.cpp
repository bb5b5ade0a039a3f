/*
 * Builds the main screen: the input editor above a result section made of a header with the
 * sequence's name and a busy indicator, the result area and the foot tool bar. With no active
 * sequence, a card inviting the user to pick one replaces the result section. A commands menu,
 * whose shortcuts work across the window, calls the same controllers as the tool bar. refresh()
 * follows the active sequence and updateHeader() its name and loading state. While a web request
 * loads, the processing dialog shows over whichever of this screen or the full-screen sheet is on
 * top. On the first show and on each activation, appBecameActive() checks the clipboard, restores
 * the remembered sequence and aligns the iCloud flag with the standard settings.
 */
#include "ui/main/InputResultView.h"

#include "app/AppManager.h"
#include "ui/components/AppWideShortcut.h"
#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"
#include "ui/components/FocusAreas.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/FileChooser.h"
#include "ui/components/HtmlView.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/PlainTextEdit.h"
#include "ui/components/ResponsiveView.h"
#include "ui/components/ScreenPlacement.h"
#include "ui/components/ShareMenu.h"
#include "ui/components/SheetHost.h"
#include "ui/components/UiLogging.h"
#include "ui/main/BusyIndicator.h"
#include "ui/main/FootToolBar.h"
#include "ui/main/InputView.h"
#include "ui/main/KeybordManager.h"
#include "ui/main/ProcessingDialog.h"
#include "ui/main/LargeTextView.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/sheets/ResultFullScreenView.h"
#include "ui/sheets/SettingsView.h"
#include "ui/sheets/WelcomeScreenViewV2.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillery {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A null sequence yields false; one markdownToHtml action anywhere in the sequence yields true.
// updateHeader hides the header for such sequences.
bool holdsMarkdownToHtml(const TextActionSeqPtr& sequence)
{
    if (!sequence)
        return false;
    for (const TextActionPtr& action : sequence->actionsArray()) {
        if (action->type() == TextActionType::markdownToHtml)
            return true;
    }
    return false;
}

// The card that invites the user to pick a sequence: monospaced text in a rounded frame.
class InfoCard : public QPushButton {
public:
    explicit InfoCard(QWidget* parent) : QPushButton(InputResultView::kCardText, parent)
    {
        QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        monospaced.setPointSize(15);
        setFont(monospaced);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // A fixed size policy keeps the card at its size hint, so the layout centres it instead of
        // stretching it across.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // The text's size plus 16 pixels on each side and 12 above and below.
        return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(32, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel, so the thin antialiased outline falls inside the widget instead
        // of being clipped at its edges.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool dark = Appearance::isDark();
        painter.setBrush(ColorTable::color(QStringLiteral("InfoViewBGColor"), dark));
        painter.setPen(QPen(dark ? Qt::white : Qt::black, 0.5));
        painter.drawRoundedRect(frame, 5, 5);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        // The style's drawing is replaced by this paintEvent, so the focus ring is drawn here, a
        // little inside the outline.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        }
    }
};

} // namespace

InputResultView::InputResultView(const ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    // Created first, because the sheets registered further down need their host.
    sheets_ = new SheetHost(this, this);
    sheets_->setObjectName(QStringLiteral("sheets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    input_ = new InputView(context_, kPlaceholder, this);
    input_->setObjectName(QStringLiteral("input"));
    // The input and the result section take stretch 1 each and so share the height evenly.
    layout->addWidget(input_, 1);

    resultSection_ = new QWidget(this);
    auto* sectionLayout = new QVBoxLayout(resultSection_);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(0);

    header_ = new QWidget(resultSection_);
    header_->setObjectName(QStringLiteral("header"));
    auto* headerLayout = new QVBoxLayout(header_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    headerLayout->addWidget(divider(header_));
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 4, 0, 4);
    nameRow->setSpacing(0);
    // Elided: a long name neither widens the screen nor is cut at both ends.
    headerName_ = new ElidedLabel(header_);
    headerName_->setObjectName(QStringLiteral("headerName"));
    QFont nameFont = headerName_->font();
    nameFont.setPointSize(kHeaderFontSize);
    nameFont.setBold(true);
    headerName_->setFont(nameFont);
    busy_ = new BusyIndicator(header_);
    busy_->setObjectName(QStringLiteral("busyIndicator"));
    // Drawn at 0.8 of its frame, so the name keeps its place whether it shows or not.
    busy_->setFixedSize(20, 20);
    // busySpace_ stands in for the indicator while it is hidden. updateHeader shows exactly one of
    // the two, so the centred name never shifts.
    busySpace_ = new QWidget(header_);
    busySpace_->setFixedSize(20, 20);
    nameRow->addStretch(1);
    nameRow->addWidget(headerName_);
    nameRow->addWidget(busy_);
    nameRow->addWidget(busySpace_);
    nameRow->addStretch(1);
    headerLayout->addLayout(nameRow);
    headerLayout->addWidget(divider(header_));
    sectionLayout->addWidget(header_);

    resultArea_ = new ResultAreaView(context_, true, resultSection_);
    resultArea_->setObjectName(QStringLiteral("resultArea"));
    sectionLayout->addWidget(resultArea_, 1);

    bottomStrip_ = new QWidget(resultSection_);
    auto* stripLayout = new QVBoxLayout(bottomStrip_);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(divider(bottomStrip_));
    toolBar_ = new FootToolBar(context_, bottomStrip_);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMinimumHeight(kBottomStripHeight);
    stripLayout->addWidget(toolBar_);
    sectionLayout->addWidget(bottomStrip_);
    layout->addWidget(resultSection_, 1);

    cardArea_ = new QWidget(this);
    auto* cardLayout = new QVBoxLayout(cardArea_);
    // The bottom margin of kBottomStripHeight lifts the card by the height of the tool bar's
    // strip.
    cardLayout->setContentsMargins(0, 0, 0, kBottomStripHeight);
    infoCard_ = new InfoCard(cardArea_);
    infoCard_->setObjectName(QStringLiteral("infoCard"));
    cardLayout->addWidget(infoCard_, 0, Qt::AlignHCenter);
    layout->addWidget(cardArea_);
    connect(infoCard_, &QAbstractButton::clicked, this, [this] {
        // Beside a menu that is always shown there is nothing to open.
        if (window() && window()->width() >= Properties::kPadWidth)
            emit listSearchRequested();
        else
            context_.viewState.setShowMenu(true);
    });

    // Must run before the lines below: it creates settingsAction_ for bindControl and
    // commandsButton_ for the tab order.
    buildCommandsMenu();
    // As the menu's command does.
    connect(toolBar_->replaceInputButton(), &QAbstractButton::clicked, input_, &InputView::focusEditor);
    // The sheets of the settings and the full-screen result; what's new registers once shown.
    sheets_->registerSheet(&context_.viewState, "openSettingOnStart",
                           [this](QWidget* window) { return new SettingsView(context_, window); });
    sheets_->bindControl(settingsAction_, &context_.viewState, "openSettingOnStart");
    sheets_->bindControl(toolBar_->fullScreenButton(), &context_.viewState, "vewFullResultsScreen");
    sheets_->registerSheet(&context_.viewState, "vewFullResultsScreen",
                           [this](QWidget* host) { return new ResultFullScreenView(context_, host); });

    processing_ = new ProcessingDialog(context_.runs, this);
    processing_->setObjectName(QStringLiteral("processingDialog"));
    // Connected after the sheet's own handler, so the full-screen result is open by then.
    connect(&context_.viewState, &ViewState::vewFullResultsScreenChanged, this, [this] {
        if (processing_->isVisible())
            processing_->showOver(processingHost());
    });

    // The user's order: input, result, tool bar, then the bar's buttons. Hidden ones are skipped.
    const QList<QWidget*> order = {input_->editor()->editor(),
                                   resultArea_->textEditor()->editor(),
                                   resultArea_->textEditor()->largeView(),
                                   resultArea_->segmentButton(ResultAreaView::kHtmlSegment),
                                   resultArea_->segmentButton(ResultAreaView::kPreviewSegment),
                                   resultArea_->markdownEditor()->editor(),
                                   resultArea_->previewView(),
                                   toolBar_->fullScreenButton(),
                                   toolBar_->replaceInputButton(),
                                   toolBar_->runButton(),
                                   toolBar_->shareButton(),
                                   toolBar_->copyButton(),
                                   commandsButton_};
    // Chains each widget to the next. The i + 1 bound stops at the last pair and leaves a list of
    // one or none untouched.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget* area : {static_cast<QWidget*>(input_), static_cast<QWidget*>(resultArea_), bottomStrip_, cardArea_})
        FocusAreas::markArea(area);
    // Null entries are skipped, so only the editors that exist are marked.
    for (QWidget* entry : std::initializer_list<QWidget*>{input_->editor()->editor(), resultArea_->textEditor()->editor(),
                                                          resultArea_->textEditor()->largeView(),
                                                          resultArea_->markdownEditor()->editor()})
        if (entry)
            FocusAreas::markEntry(entry);

    // A new active sequence goes through refresh(). A renamed workflow or a change in the loading
    // state only needs the header.
    connect(&context_.app, &AppManager::activeActionsSeqChanged, this, &InputResultView::refresh);
    connect(&context_.library, &WorkflowLibrary::workflowChanged, this, &InputResultView::updateHeader);
    connect(&context_.runs, &RunController::loadingResultsChanged, this, &InputResultView::updateHeader);
    connect(&context_.runs, &RunController::loadingWebResultsChanged, this, &InputResultView::loadingWebResultsChanged);
    connect(&KeybordManager::shared(), &KeybordManager::keyboardFrameChanged, this, &InputResultView::keyboardFrameChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &InputResultView::applicationStateChanged);
    // Applied once by hand, so the screen matches the current sequence before any signal arrives.
    refresh();
}

InputResultView::~InputResultView() = default;

void InputResultView::buildCommandsMenu()
{
    commandsButton_ = new QToolButton(this);
    commandsButton_->setIcon(IconLibrary::icon(QStringLiteral("ellipsis")));
    commandsButton_->setIconSize(QSize(24, 24));
    commandsButton_->setFixedSize(38, 44);
    commandsButton_->setAutoRaise(true);
    // InstantPopup opens the menu on press; the button has no click action of its own.
    commandsButton_->setPopupMode(QToolButton::InstantPopup);
    // The ellipsis says it is a menu; no arrow beside it.
    commandsButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    commandsButton_->setToolTip(tr("Commands"));
    commandsButton_->setAccessibleName(tr("Commands"));
    commandsMenu_ = new QMenu(commandsButton_);
    commandsMenu_->setObjectName(QStringLiteral("commandsMenu"));
    commandsButton_->setMenu(commandsMenu_);
    keepDropDownInWindow(*commandsMenu_, *commandsButton_);

    // Adds one menu entry and returns its action, which settings and quit need afterwards. Only
    // entries with a shortcut are also added to this widget.
    const auto add = [this](const char* name, const QString& text, const QString& symbol,
                            const QKeySequence& shortcut, auto&& handler) {
        QAction* action = commandsMenu_->addAction(IconLibrary::icon(symbol), text);
        action->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // WindowShortcut: the key works wherever the focus is in this window, not only in this
            // view.
            action->setShortcutContext(Qt::WindowShortcut);
            action->setShortcutVisibleInContextMenu(true);
            // Shortcuts work with the menu closed too.
            addAction(action);
        }
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Each replacement of the input is an edit of its own history: the input takes the focus, so
    // that Ctrl+Z takes it back at once, wherever the focus was.
    add("pasteClipboard", QStringLiteral("Replace Input with clipboard"), QStringLiteral("doc.on.clipboard"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] {
            context_.results.pasteClipboard();
            input_->focusEditor();
        });
    add("replaceInputWithResults", QStringLiteral("Replace Input with results"), QStringLiteral("arrow.turn.left.up"),
        {}, [this] {
            context_.results.replaceInputWithResults();
            input_->focusEditor();
        });
    add("clearInput", QStringLiteral("Clear Input"), QStringLiteral("arrow.counterclockwise"), {}, [this] {
        context_.runs.setInputString(QString());
        input_->focusEditor();
    });
    commandsMenu_->addSeparator();
    add("runNow", QStringLiteral("Update results"), QStringLiteral("play"),
        QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { context_.runs.runNow(); });
    commandsMenu_->addSeparator();
    add("copyResults", QStringLiteral("Copy results"), QStringLiteral("doc.on.doc"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { context_.results.copyResults(); });
    add("share", QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"), {}, [this] { share(); });
    commandsMenu_->addSeparator();
    add("importWorkflows", QStringLiteral("Import Workflows"), QStringLiteral("square.and.arrow.down.on.square"),
        QKeySequence(Qt::CTRL | Qt::Key_O), [this] { importWorkflows(); });
    commandsMenu_->addSeparator();
    settingsAction_ = add("settings", QStringLiteral("Settings"), QStringLiteral("gear"),
                          QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { context_.viewState.setOpenSettingOnStart(true); });
    commandsMenu_->addSeparator();
    // Both end in the application's quit, which lets runs end and writes what waits to be saved.
    // A web request is cancelled first, or the quit would wait for its answer.
    add("closeWindow", QStringLiteral("Close Window"), QStringLiteral("xmark.circle"),
        QKeySequence(Qt::CTRL | Qt::Key_W), [this] {
            // Cancelled before the close, so the request's answer does not hold up the quit.
            context_.runs.cancelTask();
            window()->close();
        });
    QAction* quit = add("quit", QStringLiteral("Quit"), QStringLiteral("power"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        // Changes of the workflows that no save can write are not dropped without asking.
        if (!context_.library.confirmQuit([] { QApplication::quit(); }))
            return;
        context_.runs.cancelTask();
        QApplication::quit();
    });
    // QuitRole lets Qt move the entry into the platform's application menu where it has one, such
    // as on macOS.
    quit->setMenuRole(QAction::QuitRole);
    // Also over the sheets, alerts and dialogs that block this window.
    makeShortcutAppWide(*quit);

    // From this screen's buttons and the commands button, Ctrl+Z and Ctrl+Shift+Z reach the input's
    // history too. A text field with the focus keeps them for its own.
    for (const QKeySequence::StandardKey key : {QKeySequence::Undo, QKeySequence::Redo}) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(key);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key] {
            const QWidget* focused = QApplication::focusWidget();
            // Returns when the focus is in a widget outside this screen, such as the side menu. No
            // focus, the commands button or any widget inside this view lets the step through.
            if (focused && focused != commandsButton_ && !isAncestorOf(focused))
                return;
            // Also while the input loads, when the editor is read-only to Qt yet takes the step.
            PlainTextEdit* editor = input_->editor()->editor();
            // The input takes the focus first, so that the undone or redone change is shown where
            // it happens.
            editor->setFocus(Qt::ShortcutFocusReason);
            if (key == QKeySequence::Undo)
                editor->undoEdit();
            else
                editor->redoEdit();
        });
    }
}

void InputResultView::refresh()
{
    const bool active = context_.app.activeActionsSeq() != nullptr;
    // The result section and the card are never shown together: an active sequence shows the
    // section, none shows the card.
    resultSection_->setVisible(active);
    cardArea_->setVisible(!active);
    // The previous sequence's connection is dropped before the new one is made, so only the active
    // sequence updates the header. Disconnecting a connection that was never made does nothing.
    disconnect(sequenceConnection_);
    if (const TextActionSeqPtr sequence = context_.app.activeActionsSeq())
        sequenceConnection_ = connect(sequence.get(), &TextActionSeq::actionsArrayChanged, this, &InputResultView::updateHeader);
    updateHeader();
    // Applies the tool bar strip's visibility again for the new state.
    keyboardFrameChanged();
    }

void InputResultView::updateHeader()
{
    const TextActionSeqPtr sequence = context_.app.activeActionsSeq();
    // Hidden with no active sequence, or with one that converts markdown to HTML.
    header_->setVisible(sequence && !holdsMarkdownToHtml(sequence));
    // No sequence leaves the name empty.
    headerName_->setParts(sequence ? sequence->name() : QString());
    const bool loading = context_.runs.loadingResults();
    busy_->setRunning(loading);
    busy_->setVisible(loading);
    busySpace_->setVisible(!loading);
}

void InputResultView::loadingWebResultsChanged()
{
    if (context_.runs.loadingWebResults())
        processing_->showOver(processingHost());
    else
        processing_->hide();
}

QWidget* InputResultView::processingHost()
{
    // A run can start from the full-screen result's tool bar; the sheet covers this screen then.
    if (QDialog* sheet = sheets_->dialog(&context_.viewState, "vewFullResultsScreen"); sheet && sheet->isVisible())
        return sheet;
    return this;
}

void InputResultView::keyboardFrameChanged()
{
    const bool pad = window() && window()->width() >= Properties::kPadWidth;
    // The strip hides only on the narrow layout while the keyboard is up; the pad layout always
    // keeps it.
    viewFoolToolbar_ = KeybordManager::shared().isKeyboardVisible() && !pad;
    bottomStrip_->setVisible(!viewFoolToolbar_);
}

void InputResultView::share()
{
    // An image result is always offered. A speech result is offered only with a local audio file,
    // and a text result only when it is not empty.
    ShareItem item;
    if (context_.results.lastActionIsTextToSpeech()) {
        const QUrl audio = context_.runs.tmpAudioFile();
        if (audio.isLocalFile())
            item = ShareItem::ofFile(audio.toLocalFile());
    } else if (context_.results.resultIsPlainText()) {
        if (!context_.runs.resultString().isEmpty())
            item = ShareItem::ofText(context_.runs.resultString());
    } else {
        item = ShareItem::ofImage(context_.results.resultImage());
    }
    if (item.isEmpty())
        return;
    // Created at the first share from the commands menu and anchored to the commands button. After
    // that the same menu is reused.
    if (!shareMenu_) {
        shareMenu_ = new ShareMenu(context_.services, this);
        shareMenu_->setObjectName(QStringLiteral("commandsShareMenu"));
        keepDropDownInWindow(*shareMenu_, *commandsButton_);
        connect(shareMenu_, &ShareMenu::completed, &context_.app, &AppManager::requestReviewIfNeeded);
        connect(shareMenu_, &ShareMenu::completed, this, [] { qCDebug(lcUi) << "Dismiss"; });
    }
    shareMenu_->popupFor(item, commandsButton_->mapToGlobal(QPoint(0, commandsButton_->height())));
}

void InputResultView::importWorkflows()
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::Open;
    request.title = tr("Import Workflows");
    request.filter = kImportFilter;
    // A cancelled chooser passes no path, and nothing is imported.
    FileChooser::choose(this, request, [this](const std::optional<QString>& path) {
        if (path)
            context_.library.importWorkflowsFromFile(*path);
    });
}

void InputResultView::appBecameActive()
{
    context_.results.checkClipboard();
    Preferences& preferences = context_.preferences;
    if (preferences.rememberSelection()) {
        // On a desktop the app becomes active at every switch of the focus: selecting the
        // remembered sequence again each time would cancel a running request and start a run.
        const std::optional<QString> remembered = preferences.activeSequenceId();
        const TextActionSeqPtr active = context_.app.activeActionsSeq();
        // Restores only when there is no active sequence, no remembered id, or the two differ.
        // Activating again with the remembered sequence already active starts nothing.
        if (!active || !remembered || active->id() != *remembered)
            context_.app.restoreActiveSequence();
    }
    preferences.synchronize();
    const QString key = Preferences::kICloudSyncEnabledKey.toString();
    const std::shared_ptr<SettingsSuite>& standard = context_.services.standardSuite;
    // A missing key counts as off.
    const bool stored = standard->contains(key) && standard->boolValue(key);
    // Set only when the two differ, so an unchanged flag is not written again on every activation.
    if (stored != preferences.iCloudSyncEnabled())
        preferences.setICloudSyncEnabled(stored);
}

void InputResultView::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        appBecameActive();
        break;
    case Qt::ApplicationInactive:
        qCDebug(lcUi) << "Inactive";
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        qCDebug(lcUi) << "Background";
        break;
    }
}

void InputResultView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Everything below runs on the first show only.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Registered once the window shows, so that a page asked for at start opens over it.
    sheets_->registerSheet(&context_.viewState, "openIntroScreen", [this](QWidget* window) {
        return new WelcomeScreenViewV2(context_.preferences, context_.viewState, window);
    });
    // The first keys go to the input, not to the window's first control (the menu's search).
    input_->focusEditor();
    // The first show also runs the activation steps, besides each later switch of the application
    // to active.
    appBecameActive();
    keyboardFrameChanged();
}

} // namespace quillery
