/*
 * A row widget for one action in a workflow editor's list: a header with a disclosure arrow, the
 * elided name and, on an editable sequence, a menu button, with the action's options panel built
 * under it only while details are open. Every operation forwards to context_.editing with the
 * action's id, and the row redraws itself from the action's name, enabled and showDetails signals
 * and from the view state's dragging action and the editing state's refusal of edits. A left press
 * in the header that moves past the drag distance starts a QDrag carrying the action id, bracketed
 * by the delegate's dragStarted and dragEnded calls. busy_ counts the nested event loops of the
 * row's menu and drag, and retire defers deleteLater until that count is back at zero.
 */
#include "ui/editor/ActionRowView.h"

#include "app/ViewState.h"
#include "app/WorkflowEditing.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/IconLibrary.h"
#include "ui/editor/DragRelocateDelegate.h"
#include "ui/panels/OptionsPanelFactory.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillery {

namespace {

// The tint over the row of the action that the last drag move placed.
class HighlightOverlay final : public QWidget {
public:
    // Hidden until updateHighlight shows it, and transparent to the mouse so presses still reach
    // the row beneath.
    explicit HighlightOverlay(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("highlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A fixed blue at half opacity, the same in light and dark palettes.
        QColor blue(0, 122, 255);
        blue.setAlphaF(0.5);
        painter.fillRect(rect(), blue);
    }
};

// The disclosure arrow, drawn by itself: a style's focus frame over so small a button covers the
// arrow (a grey square at twice the scale). The keyboard's focus rings it instead, as a hover
// tints it.
class DisclosureButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by a pixel so the 1.5-pixel focus pen is not clipped at the button's edges.
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The hover tint is 8 % of the text colour and the pressed tint 16 %.
        if (isEnabled() && (underMouse() || isDown())) {
            QColor tint = palette().color(QPalette::WindowText);
            tint.setAlphaF(isDown() ? 0.16 : 0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(frame, 4, 4);
        }
        // The icon is drawn at its icon size, centred, whatever the button's own size.
        QRect iconRect(QPoint(0, 0), iconSize());
        iconRect.moveCenter(rect().center());
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // The window carries WA_KeyboardFocusChange when focus last moved by keyboard, so a mouse
        // click on the arrow draws no ring.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame, 4, 4);
        }
    }
};

} // namespace

ActionRowView::ActionRowView(const ScreenContext& context, TextActionSeqPtr sequence, TextActionPtr action,
                             DragRelocateDelegate& drag, QWidget* parent)
    : QGroupBox(parent), context_(context), sequence_(std::move(sequence)), action_(std::move(action)), drag_(drag)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(2);
    column->setContentsMargins(8, 4, 8, 6);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    disclosure_ = new DisclosureButton(header_);
    disclosure_->setObjectName(QStringLiteral("disclosure"));
    disclosure_->setAutoRaise(true);
    disclosure_->setIconSize(QSize(kDisclosureSize, kDisclosureSize));
    disclosure_->setFocusPolicy(Qt::StrongFocus);
    headerRow->addSpacing(4);
    headerRow->addWidget(disclosure_);
    headerRow->addSpacing(3);
    name_ = new ElidedLabel(header_);
    name_->setObjectName(QStringLiteral("name"));
    name_->setMargin(5);
    QFont semibold = name_->font();
    semibold.setWeight(QFont::DemiBold);
    name_->setFont(semibold);
    name_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerRow->addWidget(name_, 1);
    // The menu button exists only on an editable sequence; a read-only row instead gets the
    // button's height as its minimum, so both kinds of row match in height.
    if (sequence_->allowToEdit()) {
        menuButton_ = new QToolButton(header_);
        menuButton_->setObjectName(QStringLiteral("menuButton"));
        menuButton_->setAutoRaise(true);
        menuButton_->setFixedSize(kMenuButtonSize, kMenuButtonSize);
        menuButton_->setIconSize(QSize(22, 22));
        // The text colour of the palette: black in light mode, white in dark.
        menuButton_->setIcon(IconLibrary::icon(u"ellipsis", QPalette::WindowText));
        menuButton_->setToolTip(tr("Action menu"));
        menuButton_->setAccessibleName(tr("Action menu"));
        headerRow->addWidget(menuButton_);
        connect(menuButton_, &QToolButton::clicked, this, [this] { openMenu(); });
    } else {
        header_->setMinimumHeight(kMenuButtonSize);
    }
    column->addWidget(header_);


    connect(disclosure_, &QToolButton::clicked, this, &ActionRowView::toggleDetails);
    connect(action_.get(), &TextAction::nameChanged, this, &ActionRowView::updateName);
    connect(action_.get(), &TextAction::enabledChanged, this, &ActionRowView::updateEnabled);
    connect(action_.get(), &TextAction::showDetailsChanged, this, &ActionRowView::updateDetails);
    connect(&context_.viewState, &ViewState::draggingActionChanged, this, &ActionRowView::updateHighlight);
    connect(&context_.editing, &WorkflowEditing::editsRefusedChanged, this, &ActionRowView::updatePanelLock);
    // Brings the row in line with the action as it is now; updateEnabled also sets the name.
    // enableAction_ is still null here, so its text is set later, when buildMenu calls
    // updateEnabled.
    updateEnabled();
    updateDetails();
    updateHighlight();
}

ActionRowView::~ActionRowView() = default;

// Looked up by id on each call rather than stored, so moves made elsewhere show at once.
int ActionRowView::index() const { return int(actionPosition(sequence_->actionsArray(), action_->id())); }

QMenu* ActionRowView::menu()
{
    // A long workflow opens faster without a menu per row made up front.
    if (!menu_ && menuButton_)
        buildMenu();
    // Stays null when the row has no menu button.
    return menu_;
}

void ActionRowView::buildMenu()
{
    menu_ = new QMenu(this);
    const auto entry = [this](const char* name, QStringView symbol, const QString& text,
                              void (ActionRowView::*operation)()) {
        QAction* action = menu_->addAction(IconLibrary::icon(symbol), text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, operation);
        return action;
    };
    // Starts as Disable; the updateEnabled call at the end of buildMenu puts in the text and icon
    // that match the action.
    enableAction_ = entry("toggleEnabled", u"pause", kDisable, &ActionRowView::toggleEnabled);
    menu_->addSeparator();
    QAction* up = entry("moveUp", u"arrow.up", kMoveUp, &ActionRowView::moveUp);
    QAction* down = entry("moveDown", u"arrow.down", kMoveDown, &ActionRowView::moveDown);
    menu_->addSeparator();
    QAction* top = entry("moveToTop", u"arrow.up.to.line", kMoveToTop, &ActionRowView::moveToTop);
    QAction* bottom = entry("moveToBottom", u"arrow.down.to.line", kMoveToBottom, &ActionRowView::moveToBottom);
    menu_->addSeparator();
    QAction* duplicate = entry("duplicate", u"doc.on.doc", kDuplicate, &ActionRowView::duplicate);
    menu_->addSeparator();
    QAction* remove = entry("delete", u"trash", kDelete, &ActionRowView::askToDelete);
    // The first row goes no higher, the last no lower; while the workflow takes no edits (its
    // list cannot be saved) no entry changes it.
    connect(menu_, &QMenu::aboutToShow, this, [this, up, down, top, bottom, duplicate, remove] {
        const bool editable = !context_.editing.refusesEdits(sequence_);
        // Example: with three actions the last index is 2; a row at 2 enables Move Up and Move to
        // the Top only, and a row whose action has left the list enables no move entry.
        const int at = index();
        const int last = int(sequence_->actionsArray().size()) - 1;
        for (QAction* higher : {up, top})
            higher->setEnabled(editable && at > 0);
        for (QAction* lower : {down, bottom})
            lower->setEnabled(editable && at >= 0 && at < last);
        for (QAction* change : {enableAction_, duplicate, remove})
            change->setEnabled(editable);
    });
    updateEnabled();
}

void ActionRowView::updateName()
{
    // Elided at the end before its suffix (" (Disabled)"), which always shows: a long name never
    // widens the list.
    name_->setParts(action_->name(), action_->enabled() ? QString() : kDisabledSuffix);
    name_->update();
}

void ActionRowView::updateEnabled()
{
    const bool enabled = action_->enabled();
    updateName();
    if (enabled) {
        // Passing nullptr makes Qt delete the current effect; opacity_ is a QPointer, so it
        // becomes null and the next disable builds a fresh effect.
        setGraphicsEffect(nullptr);
    } else if (!opacity_) {
        opacity_ = new QGraphicsOpacityEffect(this);
        opacity_->setOpacity(kDisabledOpacity);
        setGraphicsEffect(opacity_);
    }
    if (enableAction_) {
        enableAction_->setText(enabled ? kDisable : kEnable);
        enableAction_->setIcon(IconLibrary::icon(enabled ? u"pause" : u"play"));
    }
}

void ActionRowView::updateDetails()
{
    const bool open = action_->showDetails();
    // The arrow's grey is fixed, not taken from the palette.
    disclosure_->setIcon(IconLibrary::icon(open ? u"arrowtriangle.down.fill" : u"arrowtriangle.forward.fill",
                                           QColor(142, 142, 147)));
    const QString label = open ? tr("Hide options") : tr("Show options");
    disclosure_->setToolTip(label);
    disclosure_->setAccessibleName(label);
    // The panel is built the first time the details open and torn down when they close.
    if (open && !details_) {
        details_ = new QWidget(this);
        auto* area = new QVBoxLayout(details_);
        area->setContentsMargins(0, 0, 0, 0);
        area->setSpacing(0);
        auto* divider = new QFrame(details_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        area->addSpacing(2);
        area->addWidget(divider);
        area->addSpacing(kPanelGap);
        panel_ = createOptionsPanel(*action_, context_, details_);
        panel_->setObjectName(QStringLiteral("optionsPanel"));
        area->addWidget(panel_);
        // Applies the current refusal of edits before the panel is ever shown.
        updatePanelLock();
        static_cast<QVBoxLayout*>(layout())->addWidget(details_);
        details_->show();
        // Tells listeners that the row now holds focusable controls it did not have when it was
        // made.
        emit controlsAdded();
    } else if (!open && details_) {
        // The panel may be inside one of its own handlers.
        layout()->removeWidget(details_);
        details_->hide();
        if (panel_)
            panel_->setObjectName(QString());
        details_->deleteLater();
        // Forgotten at once, so reopening before the deletion runs builds a new panel.
        details_ = nullptr;
        panel_ = nullptr;
    }
}

void ActionRowView::updatePanelLock()
{
    // A panel writes an option before its command is asked: while the workflow's edits are refused,
    // its controls take none.
    if (panel_)
        panel_->setEnabled(!context_.editing.refusesEdits(sequence_));
}

void ActionRowView::updateHighlight()
{
    const TextActionPtr dragging = context_.viewState.draggingAction();
    // Only the row whose action id matches the action being dragged is tinted.
    const bool highlighted = dragging && dragging->id() == action_->id();
    if (highlighted && !highlight_)
        highlight_ = new HighlightOverlay(this);
    if (!highlight_)
        return;
    highlight_->setVisible(highlighted);
    if (highlighted) {
        highlight_->setGeometry(rect());
        // Raised above the header and panel, which were added after it.
        highlight_->raise();
    }
}

void ActionRowView::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    // Keeps the overlay covering the whole row as it grows or shrinks, for instance when the
    // details open.
    if (highlight_)
        highlight_->setGeometry(rect());
}

void ActionRowView::openMenu(std::optional<QPoint> at)
{
    // menu() is null on a sequence that cannot be edited, so this does nothing there.
    if (!menu())
        return;
    // By default the menu opens just below the menu button's bottom-left corner.
    const QPoint global = at ? mapToGlobal(*at) : menuButton_->mapToGlobal(QPoint(0, menuButton_->height()));
    // exec runs a nested event loop; retiring the row during it must not delete it until exec
    // returns.
    beginBusy();
    menu_->exec(global);
    endBusy();
}

void ActionRowView::endBusy()
{
    --busy_;
    // Deletion waits for the last open bracket, so a drag started from inside the menu's loop
    // keeps the row alive until both have ended.
    if (busy_ == 0 && retired_)
        deleteLater();
}

void ActionRowView::retire()
{
    // A second retire changes nothing and schedules no second deletion.
    if (retired_)
        return;
    retired_ = true;
    // Hidden at once, even when deletion has to wait for a running menu or drag.
    hide();
    if (busy_ == 0)
        deleteLater();
}

// Only the action's flag changes; updateDetails follows through the showDetailsChanged signal.
void ActionRowView::toggleDetails() { action_->setShowDetails(!action_->showDetails()); }

void ActionRowView::toggleEnabled() { context_.editing.setActionEnabled(sequence_, action_->id(), !action_->enabled()); }

void ActionRowView::moveUp() { context_.editing.moveActionUp(sequence_, action_->id()); }

void ActionRowView::moveDown() { context_.editing.moveActionDown(sequence_, action_->id()); }

void ActionRowView::moveToTop() { context_.editing.moveActionToTop(sequence_, action_->id()); }

void ActionRowView::moveToBottom() { context_.editing.moveActionToBottom(sequence_, action_->id()); }

void ActionRowView::duplicate() { context_.editing.duplicateAction(sequence_, action_->id()); }

void ActionRowView::askToDelete() { context_.editing.showDeleteActionAlert(sequence_, action_->id()); }

void ActionRowView::mousePressEvent(QMouseEvent* event)
{
    // Only a press on the header can start a drag; presses in the options panel go to the group
    // box as usual.
    if (event->button() == Qt::LeftButton && header_->geometry().contains(event->position().toPoint())) {
        pressedAt_ = event->position().toPoint();
        event->accept();
        return;
    }
    QGroupBox::mousePressEvent(event);
}

void ActionRowView::mouseMoveEvent(QMouseEvent* event)
{
    // The pointer must travel the platform's drag distance in Manhattan length, e.g. with a
    // distance of 10, moving 6 right and 4 down starts the drag.
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        const QPoint pressed = *pressedAt_;
        // Cleared before the drag, so further motion in the same press cannot start a second one.
        pressedAt_.reset();
        startDrag(pressed);
        return;
    }
    QGroupBox::mouseMoveEvent(event);
}

void ActionRowView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release before the threshold cancels the pending drag.
    pressedAt_.reset();
    QGroupBox::mouseReleaseEvent(event);
}

void ActionRowView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!menuButton_) {
        // Ignored on a read-only row so the parent may handle the context menu.
        event->ignore();
        return;
    }
    event->accept();
    // The event's position is in the row's coordinates, which openMenu maps to global.
    openMenu(event->pos());
}

void ActionRowView::startDrag(QPoint pressedAt)
{
    auto* payload = new QMimeData;
    // The payload is the action's id as UTF-8 under the delegate's mime type.
    payload->setData(DragRelocateDelegate::kMimeType, action_->id().toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(payload);
    drag->setPixmap(header_->grab());
    // The header's image is held at the point that was pressed, so it does not jump under the
    // cursor.
    drag->setHotSpot(header_->mapFrom(this, pressedAt));
    beginBusy();
    drag_.dragStarted(action_);
    // exec blocks in a nested loop until the drop or cancel; the delegate's start and end calls
    // and the busy bracket surround it.
    drag->exec(Qt::MoveAction);
    drag_.dragEnded();
    endBusy();
}

} // namespace quillery
