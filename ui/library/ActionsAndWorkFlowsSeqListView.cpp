/*
 * Builds the page that lists actions and workflows: two lists, each a search field over a filter
 * model over a list model, switched by a bottom tab bar, with settings or edit at the bar's
 * leading edge and create at its trailing edge. The tab bar only asks the app manager to change
 * the active type; activeSeqTypeChanged then brings page, tab, buttons and title in line.
 * Activating a row pushes an editor for its sequence on the stack, which is popped again once the
 * library no longer holds that sequence. The event filter handles the search fields' keys and the
 * window's resizes.
 */
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"

#include "app/AppManager.h"
#include "app/WorkflowListModel.h"
#include "ui/components/Appearance.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/ResponsiveView.h"
#include "ui/components/ShareMenu.h"
#include "ui/components/SheetHost.h"
#include "ui/components/UiLogging.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/library/SeqFilterModel.h"
#include "ui/library/SeqListView.h"
#include "ui/library/SeqRowDelegate.h"
#include "ui/library/WishViewSheetView.h"
#include "ui/sheets/SettingsView.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillery {

namespace {

// The line printed around an exported file's address.
constexpr QStringView kExportRule = u"=============================";

// The strip behind the tab bar: grey at 5 %, flat.
class TabArea final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Alpha 13 of 255 is about 0.051, the 5 % of the class comment.
        painter.fillRect(rect(), QColor(128, 128, 128, 13));
    }
};

// The two tabs, each an icon over its name, the chosen one in the accent colour.
class BottomTabBar final : public QTabBar {
public:
    using QTabBar::QTabBar;

    void addIconTab(const QString& icon, const QString& text)
    {
        const int index = addTab(text);
        // The icon's name rides in the tab's data, and paintEvent reads it back to draw the icon;
        // the tab itself carries no QIcon.
        setTabData(index, icon);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const QFontMetrics metrics(smallFont());
        // Width is the label in the small font plus 24 of padding. Height is the bar's own but
        // never under 40, so there is room for the icon, the gap and the label.
        return QSize(metrics.horizontalAdvance(tabText(index)) + 24, std::max(height(), 40));
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = smallFont();
        painter.setFont(font);
        const int textHeight = QFontMetrics(font).height();
        for (int index = 0; index < count(); ++index) {
            const QRect tab = tabRect(index);
            QColor color = index == currentIndex() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Text);
            // Tabs not chosen draw in the text colour at 55 % opacity.
            if (index != currentIndex())
                color.setAlphaF(0.55f);
            // Icon, a 2-pixel gap and one text line are centred as a block: in a 50-high tab with
            // 16-high text the block is 38 high, so it starts 6 below the tab's top.
            const int top = tab.top() + (tab.height() - kIconSize - 2 - textHeight) / 2;
            const QPixmap icon = IconLibrary::pixmap(tabData(index).toString(), color, QSize(kIconSize, kIconSize),
                                                     devicePixelRatioF());
            painter.drawPixmap(QRect(tab.center().x() - kIconSize / 2, top, kIconSize, kIconSize), icon);
            painter.setPen(color);
            painter.drawText(QRect(tab.left(), top + kIconSize + 2, tab.width(), textHeight), Qt::AlignCenter,
                             tabText(index));
            // The keyboard's place: the chosen tab, outlined.
            if (hasFocus() && index == currentIndex()) {
                painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.drawRoundedRect(QRectF(tab).adjusted(3, 3, -3, -3), 4, 4);
                // Antialiasing goes off again, so the next tab's pixmap and text draw as the first
                // tab's did.
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
        }
    }

private:
    static constexpr int kIconSize = 20;

    // Sizing and painting both use this font, at 80 % of the bar's point size, so a tab's width
    // fits the label that is drawn.
    QFont smallFont() const
    {
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        return small;
    }
};

// A raised-on-hover tool button whose tooltip doubles as its accessible name, so a button that
// shows only an icon still has a name.
QToolButton* barButton(const QString& icon, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(IconLibrary::icon(icon));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// One list's pieces, filled by makePage. The view keeps one for actions and one for workflows and
// picks between them by SeqType through page().
struct ActionsAndWorkFlowsSeqListView::ListPage {
    WorkflowListModel* model = nullptr;
    SeqFilterModel* filter = nullptr;
    SeqRowDelegate* delegate = nullptr;
    SeqListView* view = nullptr;
    QLineEdit* search = nullptr;
    QWidget* widget = nullptr;
};

ActionsAndWorkFlowsSeqListView::ActionsAndWorkFlowsSeqListView(const ScreenContext& context, NavigationStack& stack, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , stack_(stack)
    , actions_(std::make_unique<ListPage>())
    , workflows_(std::make_unique<ListPage>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_ = new QStackedWidget(this);
    // Pages go in tab order: index 0 actions, 1 workflows, the same indices the tab bar's
    // currentChanged handler maps to types. The actions page also makes requestButton_, which is
    // connected further down.
    pages_->addWidget(makePage(SeqType::action));
    pages_->addWidget(makePage(SeqType::workFlow));
    layout->addWidget(pages_, 1);

    tabArea_ = new TabArea(this);
    tabArea_->setObjectName(QStringLiteral("tabArea"));
    auto* tabLayout = new QVBoxLayout(tabArea_);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    auto* tabBar = new BottomTabBar(tabArea_);
    tabBar->setObjectName(QStringLiteral("tabBar"));
    tabBar->setShape(QTabBar::RoundedSouth);
    tabBar->setDocumentMode(true);
    tabBar->setDrawBase(false);
    tabBar->setExpanding(true);
    tabBar->addIconTab(QStringLiteral("list.dash"), tr("Actions"));
    tabBar->addIconTab(QStringLiteral("flowchart.fill"), tr("Workflows"));
    tabBar_ = tabBar;
    tabLayout->addWidget(tabBar_);
    layout->addWidget(tabArea_);
    // Sized now from whatever window holds the view; showEvent and the window's resizes size it
    // again.
    updateTabBarHeight();

    // The bar's controls: settings or edit at the leading edge, create at the trailing edge.
    leading_ = new QWidget(this);
    auto* leadingLayout = new QHBoxLayout(leading_);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    settingsButton_ = barButton(QStringLiteral("gear"), tr("Settings"), leading_);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    leadingLayout->addWidget(settingsButton_);
    editButton_ = new QToolButton(leading_);
    editButton_->setObjectName(QStringLiteral("editButton"));
    editButton_->setCheckable(true);
    editButton_->setAutoRaise(true);
    editButton_->setText(tr("Edit"));
    // "Done" reads as a state of the list, not as a pressed button.
    editButton_->setStyleSheet(QStringLiteral("QToolButton:checked { background: transparent; border: none; font-weight: bold; }"));
    leadingLayout->addWidget(editButton_);
    // Made without a parent and handed to the stack with this page's push below.
    createButton_ = barButton(QStringLiteral("plus"), tr("Create new Workflow"), nullptr);
    createButton_->setObjectName(QStringLiteral("createButton"));

    sheets_ = new SheetHost(this, this);
    sheets_->setObjectName(QStringLiteral("sheets"));
    // Each sheet is registered under one of this view's property names, with a function that makes
    // its widget. The setters below emit the matching changed signals.
    sheets_->registerSheet(this, "isShowingWishView", [](QWidget* sheetParent) { return new WishViewSheetView(sheetParent); });
    sheets_->registerSheet(this, "isShowingSettings",
                           [this](QWidget* sheetParent) { return new SettingsView(context_, sheetParent); });
    sheets_->bindControl(settingsButton_, this, "isShowingSettings");
    shareMenu_ = new ShareMenu(context_.services, this);
    shareMenu_->setObjectName(QStringLiteral("shareMenu"));
    connect(shareMenu_, &ShareMenu::completed, &context_.app, &AppManager::requestReviewIfNeeded);

    // Each press flips the settings sheet between shown and hidden.
    connect(settingsButton_, &QToolButton::clicked, this, [this] { setIsShowingSettings(!isShowingSettings_); });
    connect(editButton_, &QToolButton::toggled, this, &ActionsAndWorkFlowsSeqListView::setEditing);
    connect(createButton_, &QToolButton::clicked, this, [this] { context_.library.showNewWorkflowAlert(); });
    connect(requestButton_, &QPushButton::clicked, this, [this] { setIsShowingWishView(!isShowingWishView_); });
    // The tab bar only forwards the choice. The manager's activeSeqTypeChanged does the switching,
    // so a change of type from anywhere takes the same path.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        context_.app.setActiveSeqType(index == 1 ? SeqType::workFlow : SeqType::action);
    });
    connect(&context_.app, &AppManager::activeSeqTypeChanged, this, &ActionsAndWorkFlowsSeqListView::activeSeqTypeChanged);
    // A new active sequence moves the highlight in both lists, not only in the one shown.
    connect(&context_.app, &AppManager::activeActionsSeqChanged, this, [this] {
        highlight(SeqType::action);
        highlight(SeqType::workFlow);
    });
    connect(&context_.viewState, &ViewState::pushActiveChanged, this, &ActionsAndWorkFlowsSeqListView::pushActiveChanged);
    connect(&stack_, &NavigationStack::currentPageChanged, this, &ActionsAndWorkFlowsSeqListView::currentPageChanged);
    WorkflowLibrary& library = context_.library;
    // A removal, a reset or a change of the actions list may each take away the sequence an open
    // editor shows.
    connect(&library, &WorkflowLibrary::workflowRemoved, this, &ActionsAndWorkFlowsSeqListView::closeEditorWhenItsSequenceLeft);
    connect(&library, &WorkflowLibrary::workflowsReset, this, &ActionsAndWorkFlowsSeqListView::closeEditorWhenItsSequenceLeft);
    connect(&library, &WorkflowLibrary::actionsSeqArrayChanged, this,
            &ActionsAndWorkFlowsSeqListView::closeEditorWhenItsSequenceLeft);

    // From anywhere in the window. The stack stays visible while an editor hides the list.
    auto* find = new QShortcut(QKeySequence::Find, &stack_);
    find->setContext(Qt::WindowShortcut);
    // focusSearch pops any editor first, so the field it focuses is the one in view.
    connect(find, &QShortcut::activated, this, [this] { focusSearch(Qt::ShortcutFocusReason); });

    // The push comes before activeSeqTypeChanged, which pops to this page and sets its title on
    // the stack.
    stack_.push(this, title(), createButton_);
    activeSeqTypeChanged();
    highlight(SeqType::action);
    highlight(SeqType::workFlow);
    // Set before the menu was built (the remembered selection at start).
    if (context_.viewState.pushActive())
        pushActiveChanged();
}

void ActionsAndWorkFlowsSeqListView::focusSearch(Qt::FocusReason reason)
{
    // Below the pad width the menu holding the lists is asked to show; at pad width it is left as
    // it is.
    if (!isPadLayout())
        context_.viewState.setShowMenu(true);
    stack_.popToRoot();
    // The field belongs to the active list, the one whose page is shown.
    QLineEdit* field = searchField(context_.app.activeSeqType());
    field->setFocus(reason);
    field->selectAll();
}

ActionsAndWorkFlowsSeqListView::~ActionsAndWorkFlowsSeqListView() = default;

// Builds one list page into actions_ or workflows_. The constructor calls it once per type, and
// only the actions page gets the request button.
QWidget* ActionsAndWorkFlowsSeqListView::makePage(SeqType list)
{
    const bool actions = list == SeqType::action;
    ListPage& page = actions ? *actions_ : *workflows_;
    page.widget = new QWidget(this);
    auto* layout = new QVBoxLayout(page.widget);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(0);

    page.search = new QLineEdit(page.widget);
    page.search->setObjectName(actions ? QStringLiteral("actionsSearch") : QStringLiteral("workflowsSearch"));
    page.search->setClearButtonEnabled(true);
    page.search->setPlaceholderText(actions ? tr("Search Text Actions") : tr("Search Quillerys"));
    page.search->setAccessibleName(page.search->placeholderText());
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->addWidget(page.search);
    layout->addLayout(searchRow);
    layout->addSpacing(6);

    page.model = new WorkflowListModel(context_.library,
                                       actions ? WorkflowListModel::Source::actionSequences
                                               : WorkflowListModel::Source::workflows,
                                       this);
    page.filter = new SeqFilterModel(this);
    page.filter->setObjectName(actions ? QStringLiteral("actionsFilter") : QStringLiteral("workflowsFilter"));
    page.filter->setSourceModel(page.model);
    page.delegate = new SeqRowDelegate(actions, this);
    page.view = new SeqListView(page.widget);
    page.view->setObjectName(actions ? QStringLiteral("actionsList") : QStringLiteral("workflowsList"));
    page.view->setModel(page.filter);
    page.view->setItemDelegate(page.delegate);
    page.view->setAccessibleName(actions ? tr("Actions") : tr("Workflows"));
    layout->addWidget(page.view, 1);
    // The view filters its search field's keys: Esc, Enter and Down are handled in eventFilter.
    page.search->installEventFilter(this);

    if (actions) {
        requestButton_ = new QPushButton(IconLibrary::icon(QStringLiteral("plus.message"), QPalette::Link),
                                         tr("Request new Action"), page.widget);
        requestButton_->setObjectName(QStringLiteral("requestButton"));
        requestButton_->setFlat(true);
        requestButton_->setCursor(Qt::PointingHandCursor);
        requestButton_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 20px 10px 20px; border: none; background: palette(base); }"
                                                     "QPushButton:focus { border: 1px solid palette(highlight); }"));
        QPalette linkPalette = requestButton_->palette();
        linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
        requestButton_->setPalette(linkPalette);
        layout->addWidget(requestButton_);
    }

    // A query narrows the list and, on the workflows page, stops rows from moving through
    // updateMovable. The highlight is then set again, to the first match or to the active
    // sequence.
    connect(page.search, &QLineEdit::textChanged, this, [this, list](const QString& text) {
        filter(list)->setQuery(text);
        if (list == SeqType::workFlow)
            updateMovable();
        highlight(list);
    });
    // A reset leaves no valid current index, so the highlight is set again.
    connect(page.filter, &QAbstractItemModel::modelReset, this, [this, list] { highlight(list); });
    // The view would move the highlight to the row after a removed one.
    connect(page.filter, &QAbstractItemModel::rowsRemoved, this, [this, list] { highlight(list); });
    connect(page.view, &SeqListView::rowActivated, this,
            [this, list](const QModelIndex& index) { activate(list, index); });
    connect(page.view, &SeqListView::contextMenuRequested, this,
            [this, list](const QModelIndex& index, const QPoint& at) { openContextMenu(list, index.row(), at); });
    // Deleting and moving rows are wired on the workflows page only.
    if (!actions) {
        connect(page.view, &SeqListView::deleteRequested, this,
                [this](const QModelIndex& index) { requestDeleteDisplayedWorkflow(index.row()); });
        connect(page.view, &SeqListView::moveRequested, this,
                [this](int from, int to) { moveDisplayedWorkflow(from, to); });
    }
    return page.widget;
}

ActionsAndWorkFlowsSeqListView::ListPage& ActionsAndWorkFlowsSeqListView::page(SeqType list) const
{
    // Any type other than action gets the workflows page.
    return list == SeqType::action ? *actions_ : *workflows_;
}

QLineEdit* ActionsAndWorkFlowsSeqListView::searchField(SeqType list) const { return page(list).search; }
SeqListView* ActionsAndWorkFlowsSeqListView::listView(SeqType list) const { return page(list).view; }
SeqFilterModel* ActionsAndWorkFlowsSeqListView::filter(SeqType list) const { return page(list).filter; }

QString ActionsAndWorkFlowsSeqListView::title() const
{
    return context_.app.activeSeqType() == SeqType::workFlow ? tr("Workflows") : tr("Actions");
}

void ActionsAndWorkFlowsSeqListView::setIsShowingSettings(bool showing)
{
    // The setters emit only on a real change, so setting the same value twice sends no signal.
    if (showing == isShowingSettings_)
        return;
    isShowingSettings_ = showing;
    emit isShowingSettingsChanged();
}

void ActionsAndWorkFlowsSeqListView::setIsShowingWishView(bool showing)
{
    if (showing == isShowingWishView_)
        return;
    isShowingWishView_ = showing;
    emit isShowingWishViewChanged();
}

bool ActionsAndWorkFlowsSeqListView::isEditing() const { return editButton_->isChecked(); }

void ActionsAndWorkFlowsSeqListView::setEditing(bool editing)
{
    // Called with a state the button does not show yet, it only checks the button. The toggled
    // signal calls back with the matching state, and that second pass does the work. So the rest
    // runs once for each change, whether it came from the button or from code.
    if (editButton_->isChecked() != editing) {
        editButton_->setChecked(editing); // comes back here through toggled
        return;
    }
    editButton_->setText(editing ? tr("Done") : tr("Edit"));
    // Only the workflows list takes part in editing.
    workflows_->delegate->setEditing(editing);
    workflows_->view->setEditing(editing);
    updateMovable();
}

void ActionsAndWorkFlowsSeqListView::updateMovable()
{
    // Offsets in a narrowed list are not offsets in the whole list: no moving while searching.
    const bool movable = isEditing() && workflows_->filter->query().isEmpty();
    workflows_->filter->setMovable(movable);
    workflows_->view->setMovable(movable);
}

void ActionsAndWorkFlowsSeqListView::activeSeqTypeChanged()
{
    const SeqType type = context_.app.activeSeqType();
    const bool workflows = type == SeqType::workFlow;
    // An editor belongs to the list it was opened from: when the other list comes into view, as
    // after "Create Workflow based on this action", the menu goes back to that list.
    stack_.popToRoot();
    {
        // Blocked so that matching the tab to the type does not send currentChanged, which would
        // ask the manager to set the type again.
        const QSignalBlocker blocker(tabBar_);
        tabBar_->setCurrentIndex(workflows ? 1 : 0);
    }
    // The list coming into view starts without a search.
    searchField(type)->clear();
    pages_->setCurrentWidget(page(type).widget);
    // Settings shows on the actions list only, edit on the workflows list only.
    settingsButton_->setVisible(!workflows);
    editButton_->setVisible(workflows);
    stack_.setTitle(this, title());
}

void ActionsAndWorkFlowsSeqListView::currentPageChanged(QWidget* top)
{
    // lastTop_ keeps the page that was last on top, so coming back from an editor can be told
    // apart from the first showing.
    const QWidget* previous = lastTop_;
    lastTop_ = top;
    if (top == this) {
        stack_.bar()->setLeadingWidget(leading_);
        leading_->show();
        if (previous && previous != this) {
            // Back from an editor: the list comes into view again without a search, and the link
            // that pushed the editor lets go.
            searchField(context_.app.activeSeqType())->clear();
            // During pushActiveChanged, the pop and push it makes pass through here. The pushing_
            // flag keeps them from clearing the push request it is serving.
            if (!pushing_)
                context_.viewState.setPushActive(false);
        }
    } else {
        // Under an editor, the leading controls leave the bar and are hidden until this page is on
        // top again.
        stack_.bar()->setLeadingWidget(nullptr);
        leading_->hide();
    }
}

void ActionsAndWorkFlowsSeqListView::highlight(SeqType list)
{
    const ListPage& shown = page(list);
    QModelIndex row;
    // With a query, the first match is highlighted. Otherwise the active sequence's row is
    // highlighted, if this list holds it; with neither, nothing is selected. Example: a query
    // matching three rows highlights filter row 0, whatever is active.
    if (!shown.filter->query().isEmpty()) {
        row = shown.filter->index(0, 0);
    } else if (const TextActionSeqPtr active = context_.app.activeActionsSeq()) {
        const int sourceRow = shown.model->rowOf(active.get());
        if (sourceRow >= 0)
            row = shown.filter->mapFromSource(shown.model->index(sourceRow, 0));
    }
    if (row.isValid()) {
        shown.view->setCurrentIndex(row);
        shown.view->scrollTo(row);
    } else {
        shown.view->selectionModel()->clear();
    }
}

// The selection is opened first. With none, a single remaining match opens on its own, so Enter
// after a query that leaves one workflow opens it.
void ActionsAndWorkFlowsSeqListView::openHighlighted(SeqType list)
{
    // The rows do not open while they are being edited.
    if (list == SeqType::workFlow && isEditing())
        return;
    const ListPage& shown = page(list);
    const QModelIndexList highlighted = shown.view->selectionModel()->selectedIndexes();
    if (!highlighted.isEmpty())
        activate(list, highlighted.front());
    else if (shown.filter->rowCount() == 1)
        activate(list, shown.filter->index(0, 0));
}

void ActionsAndWorkFlowsSeqListView::activate(SeqType list, const QModelIndex& index)
{
    if (const TextActionSeqPtr sequence = displayedSequence(list, index.row()))
        openEditor(sequence);
}

// Maps a filter row back to the model's row: with a query, filter row 0 may be source row 5. Rows
// out of range give null, and callers then do nothing.
TextActionSeqPtr ActionsAndWorkFlowsSeqListView::displayedSequence(SeqType list, int row) const
{
    const ListPage& shown = page(list);
    if (row < 0 || row >= shown.filter->rowCount())
        return nullptr;
    return shown.model->workflowAt(shown.filter->mapToSource(shown.filter->index(row, 0)).row());
}

void ActionsAndWorkFlowsSeqListView::openEditor(const TextActionSeqPtr& sequence)
{
    if (!sequence)
        return;
    auto* editor = new ActionSeqDetailView(context_, sequence);
    // openEditor_ and openSequence_ remember what was pushed, for closeEditorWhenItsSequenceLeft.
    openEditor_ = editor;
    openSequence_ = sequence;
    stack_.push(editor, sequence->name(), editor->menuButton());
}

void ActionsAndWorkFlowsSeqListView::pushActiveChanged()
{
    // Serves a request from the view state to open the selected sequence of the active type: it
    // pops to this page, then pushes that sequence's editor. pushing_ keeps the request from being
    // served again while the pop and push change pages.
    if (!context_.viewState.pushActive() || pushing_)
        return;
    const TextActionSeqPtr selected = context_.app.activeSeqType() == SeqType::workFlow ? context_.app.selectedworkflowSeq()
                                                                                    : context_.app.selectedActionsSeq();
    pushing_ = true;
    stack_.popToRoot();
    if (selected)
        openEditor(selected);
    pushing_ = false;
    // Nothing to push: the flag goes back, or it would stay set and no later push would happen.
    if (!selected)
        context_.viewState.setPushActive(false);
}

// Compares by pointer: a sequence still in either list keeps its editor. Once it has left both,
// the remembered sequence is dropped before the pop, so later signals return early.
void ActionsAndWorkFlowsSeqListView::closeEditorWhenItsSequenceLeft()
{
    if (!openEditor_ || !openSequence_)
        return;
    const auto contains = [this](const SequenceList& list) {
        return std::find(list.begin(), list.end(), openSequence_) != list.end();
    };
    if (contains(context_.library.workflowsSeqArray()) || contains(context_.library.actionsSeqArray()))
        return;
    openSequence_.reset();
    stack_.popToRoot();
}

QMenu* ActionsAndWorkFlowsSeqListView::openContextMenu(SeqType list, int row, const QPoint& globalPosition)
{
    const TextActionSeqPtr sequence = displayedSequence(list, row);
    if (!sequence)
        return nullptr;
    auto* menu = new QMenu(this);
    // The menu deletes itself on close; the returned pointer reaches it only until then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Handlers capture the id, not the row, so each acts on the sequence that was clicked even if
    // rows move before a choice is made.
    const QString id = sequence->id();
    const auto entry = [this, menu](const char* name, QStringView symbol, const QString& text, auto&& handler) {
        QAction* action = menu->addAction(IconLibrary::icon(symbol), text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // While the list cannot be saved, what would add to it or change it is refused: shown so.
    const bool changeable = !context_.library.storageFull();
    if (list == SeqType::action) {
        entry("createWorkflow", u"pencil", tr("Create Workflow based on this action"),
              [this, id] { context_.library.showNewWorkflowFromActionAlert(id); })
            ->setEnabled(changeable);
    } else {
        entry("rename", u"pencil", tr("Rename"), [this, id] { context_.library.showRenameWorkflowAlert(id); })
            ->setEnabled(changeable);
        entry("duplicate", u"plus.rectangle.fill.on.rectangle.fill", tr("Duplicate"),
              [this, id] { context_.library.showDuplicateWorkflowAlert(id); })
            ->setEnabled(changeable);
        // Export and Delete are not tied to storage being full, unlike the entries above.
        entry("export", u"rectangle.portrait.and.arrow.right", tr("Export to file"),
              [this, sequence, globalPosition] { exportWorkflow(sequence, globalPosition); });
        // Set apart at the end, where a slip of the pointer does not reach it.
        menu->addSeparator();
        entry("delete", u"trash", tr("Delete"), [this, id] { context_.library.requestDeleteWorkflow(id); });
    }
    menu->popup(globalPosition);
    return menu;
}

// Goes through the same library request as the menu's Delete; a row outside the shown list does
// nothing.
void ActionsAndWorkFlowsSeqListView::requestDeleteDisplayedWorkflow(int row)
{
    if (const TextActionSeqPtr workflow = displayedSequence(SeqType::workFlow, row))
        context_.library.requestDeleteWorkflow(workflow->id());
}

// With no query, filter rows and library positions agree, so to is taken as the library index.
// Example: from 2 to 0 moves the third workflow to the top and highlights row 0. A query, an
// unknown row, a target out of range or equal to from, or a move the library refuses all give
// false and leave the selection alone.
bool ActionsAndWorkFlowsSeqListView::moveDisplayedWorkflow(int from, int to)
{
    if (!workflows_->filter->query().isEmpty())
        return false;
    const TextActionSeqPtr workflow = displayedSequence(SeqType::workFlow, from);
    if (!workflow || to < 0 || to >= workflows_->filter->rowCount() || to == from)
        return false;
    if (!context_.library.moveWorkflow(workflow, to))
        return false;
    workflows_->view->setCurrentIndex(workflows_->filter->index(to, 0));
    return true;
}

void ActionsAndWorkFlowsSeqListView::exportWorkflow(const TextActionSeqPtr& workflow, const QPoint& globalPosition)
{
    const QUrl url = context_.app.exportWorkflow(workflow->id());
    // With an empty URL nothing is logged and no share menu opens.
    if (url.isEmpty())
        return;
    // The exported file's address is logged between two rule lines, which makes it easy to find in
    // the log.
    qCInfo(lcUi).noquote() << kExportRule;
    qCInfo(lcUi).noquote() << url.toString();
    qCInfo(lcUi).noquote() << kExportRule;
    // Saved under the workflow's own name.
    const QString name = ShareItem::safeFileName(workflow->name(), u".json", QStringLiteral("workflow"));
    shareMenu_->popupFor(ShareItem::ofFile(url.toLocalFile(), name, tr("Workflow files")), globalPosition);
}

void ActionsAndWorkFlowsSeqListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view may be shown in another window than before. The filter follows the current
    // top-level window and leaves the old one, so only one window's resizes are watched.
    if (window() != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    updateTabBarHeight();
}

bool ActionsAndWorkFlowsSeqListView::eventFilter(QObject* watched, QEvent* event)
{
    // The window's width decides between the pad and phone tab-bar heights.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        updateTabBarHeight();
    // Esc belongs to the search field before the window's shortcuts (closing the menu).
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        for (const SeqType list : {SeqType::action, SeqType::workFlow}) {
            if (watched == searchField(list)) {
                // Accepting the override claims Esc for the search field over the window's
                // shortcuts, so the KeyPress branch below receives it.
                event->accept();
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        for (const SeqType list : {SeqType::action, SeqType::workFlow}) {
            if (watched != searchField(list))
                continue;
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Esc clears the search, and in an empty field leaves it for its list.
            if (key == Qt::Key_Escape && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
                if (!searchField(list)->text().isEmpty())
                    searchField(list)->clear();
                else
                    listView(list)->setFocus(Qt::OtherFocusReason);
                return true;
            }
            // Enter opens the highlighted match (a search highlights its first), or the only one.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                openHighlighted(list);
                return true;
            }
            // Down leaves the search field for its list.
            if (key != Qt::Key_Down)
                continue;
            // With an empty list, focus stays in the field, yet the key is still taken. A list
            // with no current row starts at its first row.
            SeqListView* view = listView(list);
            if (view->model()->rowCount() > 0) {
                view->setFocus(Qt::TabFocusReason);
                if (!view->currentIndex().isValid())
                    view->setCurrentIndex(view->model()->index(0, 0));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ActionsAndWorkFlowsSeqListView::isPadLayout() const
{
    // The layout is decided by the window's width alone: at least Properties::kPadWidth counts as
    // pad.
    return window() && window()->width() >= Properties::kPadWidth;
}

void ActionsAndWorkFlowsSeqListView::updateTabBarHeight()
{
    const bool pad = isPadLayout();
    const int height = pad ? kPadTabBarHeight : kPhoneTabBarHeight;
    // Tab area and tab bar get the same fixed height, so the bar fills its strip.
    tabArea_->setFixedHeight(height);
    tabBar_->setFixedHeight(height);
}

} // namespace quillery
