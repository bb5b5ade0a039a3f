/*
 * Builds the delete-lines panel: a bold menu button of exclusive, checkable entries, one per
 * DeleteLinesType by raw value, above the text and line-count rows. Triggering an entry writes its
 * raw value as the option; updateView sets the button text and the checked entry back from the
 * stored value.
 */
#include "ui/panels/lines/DeleteLinesActionPanelView.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

namespace quillery {

const QStringList& DeleteLinesActionPanelView::entryLabels()
{
    // Built once on first call and shared with updateView; its order is the raw-value order that
    // both of them index by.
    static const QStringList labels{
        QStringLiteral("containing text"),   QStringLiteral("starting with text"), QStringLiteral("not containing text"),
        QStringLiteral("not starting with text"), QStringLiteral("after line number"), QStringLiteral("first lines"),
        QStringLiteral("last lines"),
    };
    return labels;
}

DeleteLinesActionPanelView::DeleteLinesActionPanelView(TextActionDeleteLines& action, const ScreenContext& context,
                                                       QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    static const char* const caseNames[] = {"containingText",  "startingWithText", "notContainingText",
                                            "notStartingWithText", "afterLineNumber", "firstLineNumber",
                                            "lastNumberLines"};
    // Ties the object names to the case count, so adding a case without a name here fails to
    // compile.
    static_assert(std::size(caseNames) == kDeleteLinesTypeCount);

    QVBoxLayout* column = formColumn(*this, FormLayout{.spacing = 10});
    auto* menuRow = new QWidget(this);
    menuRow->setObjectName(QStringLiteral("DeleteLinesTypeRow"));
    auto* row = new QHBoxLayout(menuRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Delete Lines"), menuRow));
    row->addStretch(1);

    menuButton_ = new QToolButton(menuRow);
    menuButton_->setObjectName(QStringLiteral("DeleteLinesType"));
    menuButton_->setAccessibleName(tr("Delete Lines"));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont bold = menuButton_->font();
    bold.setBold(true);
    menuButton_->setFont(bold);
    auto* menu = new QMenu(menuButton_);
    menu->setObjectName(QStringLiteral("DeleteLinesTypeMenu"));
    entries_ = new QActionGroup(menu);
    entries_->setExclusive(true);
    for (int raw = 0; raw < kDeleteLinesTypeCount; ++raw) {
        QAction* entry = menu->addAction(entryLabels()[raw]);
        entry->setObjectName(QString::fromLatin1(caseNames[raw]));
        entry->setCheckable(true);
        // The raw value rides along as data so a trigger maps straight back to the option: the
        // fifth entry carries 4 and writes DeleteLinesType(4).
        entry->setData(raw);
        entries_->addAction(entry);
    }
    // triggered comes only from the user; checking an entry on refresh emits nothing of it.
    connect(entries_, &QActionGroup::triggered, this,
            [this](QAction* entry) { write(&Options::deleteLinesType, static_cast<DeleteLinesType>(entry->data().toInt())); });
    menuButton_->setMenu(menu);
    row->addWidget(menuButton_);
    column->addWidget(menuRow);

    addRows(*this, column, rows);
    refresh();
}

void DeleteLinesActionPanelView::updateView(const Options& options)
{
    const int raw = int(options.deleteLinesType);
    // QStringList::value gives an empty string past the end, so an out-of-range stored value shows
    // a blank label instead of reading out of bounds.
    const QString label = entryLabels().value(raw);
    // Text and check change only when they differ, so a refresh with nothing new touches neither
    // widget.
    if (menuButton_->text() != label)
        menuButton_->setText(label);
    const QList<QAction*> actions = entries_->actions();
    if (raw >= 0 && raw < actions.size() && !actions[raw]->isChecked())
        actions[raw]->setChecked(true);
}

} // namespace quillery
