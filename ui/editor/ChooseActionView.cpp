/*
 * Lists every action kind in a searchable list. A click, or Enter on the highlighted row, appends
 * a new action of that kind to the active sequence. The list filters on each keystroke in the
 * search field. The first match is highlighted, so Enter adds it, and Down moves into the list.
 * While WorkflowEditing refuses edits to the active sequence, the list is disabled and a notice
 * gives the reason; pick() then does nothing. The view emits finished() and leaves closing to the
 * popover or sheet around it.
 */
#include "ui/editor/ChooseActionView.h"

#include "app/RunController.h"
#include "app/SettingsSaveAlerts.h"
#include "app/WorkflowEditing.h"
#include "engine/ActionFactory.h"
#include "text/CaseMapping.h"
#include "text/PlainSearch.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/NoticeBar.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillery {

namespace {

// The item role that holds the kind's raw value; pick paths read it back with toInt().
constexpr int kKindRole = Qt::UserRole + 1;

const std::vector<TextActionType>& kindsByName()
{
    // Built once, on the first call, and sorted with TextActionType's operator<. The sort is
    // stable, so kinds that compare equal keep their order from allTextActionTypes().
    static const std::vector<TextActionType> kinds = [] {
        std::vector<TextActionType> sorted(allTextActionTypes().begin(), allTextActionTypes().end());
        std::stable_sort(sorted.begin(), sorted.end(), [](TextActionType a, TextActionType b) { return a < b; });
        return sorted;
    }();
    return kinds;
}

} // namespace

ChooseActionView::ChooseActionView(const ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);

    auto* title = new QLabel(tr("Choose action"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setClearButtonEnabled(true);
    search_->setPlaceholderText(tr("Search Text Actions"));
    search_->setAccessibleName(search_->placeholderText());
    search_->installEventFilter(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->addWidget(search_);
    layout->addLayout(searchRow);

    storageFullNotice_ = new NoticeBar(this);
    storageFullNotice_->setObjectName(QStringLiteral("storageFullNotice"));
    layout->addWidget(storageFullNotice_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("kinds"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(kIconSize, kIconSize));
    list_->setUniformItemSizes(true);
    list_->setSpacing(0);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QListWidget::item { padding: 7px 6px; }"));
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Enter adds the highlighted kind; Cancel is never the sheet's default.
    cancel_->setAutoDefault(false);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(10, 0, 10, 10);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);

    connect(search_, &QLineEdit::textChanged, this, &ChooseActionView::fill);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pick(TextActionType(item->data(kKindRole).toInt())); });
    connect(cancel_, &QPushButton::clicked, this, &ChooseActionView::finished);
    // The refusal can change while the view is open, for instance when the list's file becomes
    // saveable again, so the lock is recomputed then.
    connect(&context_.editing, &WorkflowEditing::editsRefusedChanged, this, &ChooseActionView::updateLock);
    fill();
    updateLock();
}

void ChooseActionView::updateLock()
{
    const bool refused = context_.editing.refusesEdits(context_.runs.activeSequence());
    // Refills only when the enabled state flips. For example, if the list is enabled and edits are
    // now refused, both sides are true: the list is disabled and refilled, so fill() drops its
    // highlight.
    if (list_->isEnabled() == refused) {
        list_->setEnabled(!refused);
        fill();
    }
    storageFullNotice_->setNotice(refused ? SettingsSaveAlerts::fullFileReason() : QString());
}

std::vector<TextActionType> ChooseActionView::kindsFor(const QString& query)
{
    const QString lowered = lowerCased(query);
    std::vector<TextActionType> kinds;
    for (const TextActionType kind : kindsByName()) {
        // With a non-empty query, a kind matches on its display name or else its keywords, both
        // lower-cased. An empty query skips both tests and lists every kind.
        if ((!lowered.isEmpty() && plainContains(lowerCased(displayName(kind)), lowered)) ||
            (!lowered.isEmpty() && plainContains(lowerCased(searchKeywords(kind)), lowered)) || query.isEmpty())
            kinds.push_back(kind);
    }
    return kinds;
}

QString ChooseActionView::iconFor(TextActionType kind)
{
    const QString name = iconName(kind);
    return IconLibrary::contains(name) ? name : QStringLiteral("circlebadge.fill");
}

void ChooseActionView::fill()
{
    list_->clear();
    for (const TextActionType kind : kindsFor(search_->text())) {
        auto* item = new QListWidgetItem(IconLibrary::icon(iconFor(kind), QPalette::Text), displayName(kind), list_);
        // The raw value stored here is what itemClicked, Enter and pickHighlighted() turn back
        // into a kind.
        item->setData(kKindRole, rawValue(kind));
    }
    // A search highlights its first match, which Enter adds; the full list highlights nothing, nor
    // does a list of kinds that cannot be added.
    if (list_->count() > 0 && !search_->text().isEmpty() && list_->isEnabled())
        list_->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void ChooseActionView::pickHighlighted()
{
    // Uses the selection rather than the current item. fill() sets a selection only for a search
    // on an enabled list, so an unsearched list picks nothing.
    const QList<QListWidgetItem*> highlighted = list_->selectedItems();
    if (!highlighted.isEmpty())
        pick(TextActionType(highlighted.front()->data(kKindRole).toInt()));
}

void ChooseActionView::focusSearch(Qt::FocusReason reason) { search_->setFocus(reason); }

void ChooseActionView::reset()
{
    // The active sequence may be another one since the view last opened.
    updateLock();
    // updateLock() runs first so that fill() sees the right enabled state. Clearing a non-empty
    // search already refills through textChanged. When the search was already empty no signal
    // fires, so fill() is called as well.
    search_->clear();
    fill();
    search_->setFocus(Qt::OtherFocusReason);
}

void ChooseActionView::pick(TextActionType kind)
{
    // Guards every path into a pick (click, Enter in the list, Enter in the search) while edits
    // are refused.
    if (!list_->isEnabled())
        return;
    context_.editing.addAction(context_.runs.activeSequence(), makeAction(kind));
    emit finished();
}

bool ChooseActionView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Down from the search moves the focus into the list and makes its first row current. An
        // empty list leaves the key to the field.
        if (watched == search_ && key == Qt::Key_Down && list_->count() > 0) {
            list_->setFocus(Qt::TabFocusReason);
            list_->setCurrentRow(0);
            return true;
        }
        if (watched == list_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (QListWidgetItem* item = list_->currentItem())
                pick(TextActionType(item->data(kKindRole).toInt()));
            // Enter in the list is consumed even with no current item, so it never reaches a
            // dialog's default button.
            return true;
        }
        // Enter in the search is the field's own: it never reaches a dialog's default button.
        if (watched == search_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            pickHighlighted();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillery
