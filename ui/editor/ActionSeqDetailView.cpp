/*
 * The editor screen of one workflow sequence: a notice bar about a full storage file, a stacked
 * area that switches between an empty-state button and the draggable action list, a bottom bar
 * with add, options and run buttons, and a workflow menu behind a button made hidden for a
 * navigation bar to host. Adding is asked for through two signals: the bottom bar's add button
 * emits chooseActionSheetRequested, which opens ChooseActionSheet, while the empty-state button
 * and the menu's entry emit chooseActionRequested with an anchor widget, which opens
 * ChooseActionPopover. The view follows the sequence's action list, the library's workflow changes
 * and the editing state's refusal of edits, and a non-spontaneous show makes its sequence the
 * selected one. The options sheet is a window-modal dialog deleted on close, kept in step with
 * optionsViewVisible_.
 */
#include "ui/editor/ActionSeqDetailView.h"

#include "app/AppManager.h"
#include "app/SettingsSaveAlerts.h"
#include "ui/components/FocusAreas.h"
#include "ui/components/FocusChain.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/NavigationStack.h"
#include "ui/editor/ActionRowView.h"
#include "ui/editor/ChooseActionPopover.h"
#include "ui/editor/ChooseActionSheet.h"
#include "ui/editor/ChooseActionView.h"
#include "ui/editor/DemoDragRelocateView.h"
#include "ui/components/NoticeBar.h"
#include "ui/sheets/WorkflowOptionsView.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace quillery {

namespace {

// Tool tip and accessible name share one text, so a screen reader announces what the tool tip
// says.
QToolButton* barButton(QWidget* parent, const char* name, QStringView symbol, const QString& help)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(IconLibrary::icon(symbol));
    button->setIconSize(QSize(ActionSeqDetailView::kBarIconSize, ActionSeqDetailView::kBarIconSize));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

ActionSeqDetailView::ActionSeqDetailView(const ScreenContext& context, std::shared_ptr<TextActionSeq> seq, QWidget* parent)
    : QWidget(parent), context_(context), sequence_(std::move(seq)), title_(sequence_->name())
{
    setWindowTitle(title_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    storageFullNotice_ = new NoticeBar(this);
    storageFullNotice_->setObjectName(QStringLiteral("storageFullNotice"));
    column->addWidget(storageFullNotice_);
    content_ = new QStackedWidget(this);
    emptyState_ = buildEmptyState();
    list_ = new DemoDragRelocateView(context_, sequence_, content_);
    content_->addWidget(emptyState_);
    content_->addWidget(list_);
    column->addWidget(content_, 1);
    bottomBar_ = buildBottomBar();
    column->addWidget(bottomBar_);
    buildMenu();

    // The chosen action is appended to the active sequence, which is this one while it is shown.
    connect(this, &ActionSeqDetailView::chooseActionSheetRequested, this, [this] { ChooseActionSheet::open(context_, this); });
    connect(this, &ActionSeqDetailView::chooseActionRequested, this,
            [this](QWidget* anchor) { ChooseActionPopover::open(context_, anchor ? anchor : this); });
    connect(sequence_.get(), &TextActionSeq::actionsArrayChanged, this, &ActionSeqDetailView::updateContent);
    // Rows added or opened inside the list change which controls exist, so the tab order is
    // rebuilt.
    connect(list_, &DemoDragRelocateView::controlsChanged, this, &ActionSeqDetailView::arrangeFocusChain);
    WorkflowLibrary& library = context_.library;
    connect(&library, &WorkflowLibrary::workflowChanged, this, &ActionSeqDetailView::updateTitle);
    connect(&library, &WorkflowLibrary::workflowsReset, this, &ActionSeqDetailView::updateTitle);
    connect(&context_.editing, &WorkflowEditing::editsRefusedChanged, this, &ActionSeqDetailView::updateStorageFullNotice);
    // The initial state: empty state or list, the notice, and the tab order.
    updateContent();
    updateStorageFullNotice();
    arrangeFocusChain();
}

ActionSeqDetailView::~ActionSeqDetailView()
{
    // The navigation bar may hold the menu button; it goes with the editor.
    delete menuButton_;
}

QWidget* ActionSeqDetailView::buildEmptyState()
{
    auto* state = new QWidget(content_);
    auto* column = new QVBoxLayout(state);
    column->addSpacing(kEmptyStateTopSpace);
    emptyButton_ = new QPushButton(kEmptyStateText, state);
    emptyButton_->setObjectName(QStringLiteral("emptyStateButton"));
    emptyButton_->setFlat(true);
    emptyButton_->setCursor(Qt::PointingHandCursor);
    QFont title2 = emptyButton_->font();
    // The text is 1.45 times the base point size, e.g. 13 points become about 18.9.
    title2.setPointSizeF(title2.pointSizeF() * 1.45);
    emptyButton_->setFont(title2);
    QPalette grey = emptyButton_->palette();
    // Uses the palette's placeholder colour so the prompt reads as a hint rather than an ordinary
    // button.
    grey.setColor(QPalette::ButtonText, grey.color(QPalette::PlaceholderText));
    emptyButton_->setPalette(grey);
    column->addWidget(emptyButton_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Anchors the popover on the bottom bar's add button when there is one, else on this button
    // itself.
    connect(emptyButton_, &QPushButton::clicked, this,
            [this] { emit chooseActionRequested(addButton_ ? static_cast<QWidget*>(addButton_) : emptyButton_); });
    return state;
}

QWidget* ActionSeqDetailView::buildBottomBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    FocusAreas::markArea(bar);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* divider = new QFrame(bar);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(15);
    // Only an editable sequence gets the add and options buttons; the run button is there either
    // way.
    if (sequence_->allowToEdit()) {
        addButton_ = barButton(bar, "addButton", u"plus", kAddHelp);
        detailsButton_ = barButton(bar, "detailsButton", u"slider.horizontal.3", kDetailsHelp);
        row->addSpacing(12);
        row->addWidget(addButton_);
        row->addStretch(1);
        row->addSpacing(14);
        row->addWidget(detailsButton_);
        connect(addButton_, &QToolButton::clicked, this, &ActionSeqDetailView::chooseActionSheetRequested);
        connect(detailsButton_, &QToolButton::clicked, this, [this] { setOptionsViewVisible(!optionsViewVisible_); });
    }
    row->addStretch(1);
    runButton_ = barButton(bar, "runButton", u"play", kRunHelp);
    row->addWidget(runButton_);
    row->addSpacing(10);
    column->addLayout(row);
    connect(runButton_, &QToolButton::clicked, this, &ActionSeqDetailView::run);
    return bar;
}

void ActionSeqDetailView::buildMenu()
{
    // Made hidden and exposed through menuButton() for another widget to place.
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    menuButton_->setIcon(IconLibrary::icon(u"ellipsis.circle"));
    menuButton_->setIconSize(QSize(22, 22));
    menuButton_->setAutoRaise(true);
    // InstantPopup opens the menu on press; the style sheet removes the arrow that would otherwise
    // mark the button as having a menu.
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menuButton_->setToolTip(tr("Workflow menu"));
    menuButton_->setAccessibleName(tr("Workflow menu"));
    menuButton_->hide();
    menu_ = new QMenu(this);
    menuButton_->setMenu(menu_);
    // The handlers name the workflow by its id, copied now, rather than holding the sequence.
    const QString id = sequence_->id();
    const auto entry = [this](const char* name, QStringView symbol, const QString& text, auto&& handler) {
        QAction* action = menu_->addAction(IconLibrary::icon(symbol), text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // A read-only workflow's menu offers only making a new workflow from it.
    if (!sequence_->allowToEdit()) {
        entry("createWorkflow", u"plus.rectangle.fill.on.rectangle.fill", kCreateWorkflow,
              [this, id] { context_.library.showNewWorkflowFromActionAlert(id); });
        return;
    }
    entry("editDetails", u"slider.horizontal.3", kEditDetails, [this] { setOptionsViewVisible(!optionsViewVisible_); });
    QAction* rename = entry("rename", u"pencil", kRename, [this, id] { context_.library.showRenameWorkflowAlert(id); });
    QAction* duplicate = entry("duplicate", u"plus.rectangle.fill.on.rectangle.fill", kDuplicate,
                               [this, id] { context_.library.showDuplicateWorkflowAlert(id); });
    QAction* add = entry("addAction", u"plus", kAddAction, [this] { emit chooseActionRequested(addButton_); });
    // While the workflow takes no edits, what would change the list is shown refused.
    connect(menu_, &QMenu::aboutToShow, this, [this, rename, duplicate, add] {
        const bool editable = !context_.editing.refusesEdits(sequence_);
        for (QAction* change : {rename, duplicate, add})
            change->setEnabled(editable);
    });
    // Set apart at the end, as in the list's row menu.
    menu_->addSeparator();
    entry("delete", u"trash", kDelete, [this, id] { context_.library.requestDeleteWorkflow(id); });
}

QToolButton* ActionSeqDetailView::menuButton() const { return menuButton_; }

bool ActionSeqDetailView::showsEmptyState() const { return content_->currentWidget() == emptyState_; }

void ActionSeqDetailView::updateContent()
{
    // The empty state shows exactly when the sequence has no actions; each change of the actions
    // array re-decides.
    content_->setCurrentWidget(sequence_->actionsArray().empty() ? emptyState_ : static_cast<QWidget*>(list_));
}

void ActionSeqDetailView::arrangeFocusChain()
{
    // Qt chains a control where it is made: the rows a long workflow gets on later turns, and a row
    // added or opened, would come after the bar; a moved row keeps its old place.
    std::vector<QWidget*> parts = {menuButton_, storageFullNotice_, emptyState_, list_->descriptionBox()};
    for (ActionRowView* row : list_->rows())
        parts.push_back(row);
    parts.push_back(bottomBar_);
    FocusChain::arrange(FocusChain::controlsIn(parts));
}

void ActionSeqDetailView::updateStorageFullNotice()
{
    // An empty string when edits are accepted; the reason for a full file otherwise.
    storageFullNotice_->setNotice(context_.editing.refusesEdits(sequence_) ? SettingsSaveAlerts::fullFileReason() : QString());
}

void ActionSeqDetailView::updateTitle()
{
    const QString name = sequence_->name();
    // Library signals fire for any workflow; an unchanged name returns here without touching the
    // title or emitting.
    if (name == title_)
        return;
    title_ = name;
    setWindowTitle(name);
    // The nearest NavigationStack among the ancestors shows this view's title, so it is told the
    // new name.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* stack = qobject_cast<NavigationStack*>(ancestor)) {
            stack->setTitle(this, name);
            break;
        }
    }
    emit titleChanged(name);
}

void ActionSeqDetailView::run()
{
    context_.runs.runNow();
    // After starting the run, the menu is closed.
    context_.viewState.setShowMenu(false);
}

void ActionSeqDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Selecting makes the sequence the active one and asks for a live run.
    if (!event->spontaneous())
        context_.app.setSelectedActionsSeq(sequence_);
}

QString ActionSeqDetailView::optionsSheetMessage(const ScreenContext& context)
{
    const TextActionSeqPtr active = context.app.activeActionsSeq();
    // An empty message means the sheet can show the options of the active sequence.
    if (!active)
        return kNoActiveSequence;
    if (!active->allowToEdit())
        return kNotEditable;
    return {};
}

void ActionSeqDetailView::setOptionsViewVisible(bool visible)
{
    // The guard also ends recursion: closing the sheet below emits finished, whose handler calls
    // this with false, which returns here since the flag is already false.
    if (visible == optionsViewVisible_)
        return;
    optionsViewVisible_ = visible;
    emit isOptionsViewVisibleChanged();
    if (!visible) {
        if (optionsSheet_)
            optionsSheet_->close();
        return;
    }
    // The content is chosen as the sheet opens.
    const QString message = optionsSheetMessage(context_);
    QDialog* sheet = nullptr;
    if (message.isEmpty()) {
        // The sheet edits the active sequence, which is this view's sequence while it is shown.
        sheet = new WorkflowOptionsView(context_, context_.app.activeActionsSeq(), WorkflowOptionsView::kInitialColor,
                                        WorkflowOptionsView::kPlaceholder, this);
    } else {
        sheet = new QDialog(this);
        sheet->setWindowTitle(kDetailsHelp);
        auto* layout = new QVBoxLayout(sheet);
        auto* label = new QLabel(message, sheet);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    sheet->setObjectName(QStringLiteral("optionsSheet"));
    // Deleted on close, so each opening builds a new sheet with the message or options chosen at
    // that time.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // However the sheet closes, the flag and its signal follow.
    connect(sheet, &QDialog::finished, this, [this] { setOptionsViewVisible(false); });
    optionsSheet_ = sheet;
    sheet->open();
}

} // namespace quillery
