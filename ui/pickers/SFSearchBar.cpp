/*
 * Builds a search row: a rounded field holding a magnifier, a frameless line edit and a clear
 * button, with a Cancel button beside it. Event filters on the field and the edit turn editing on,
 * which shows Cancel. Cancel turns editing off and clears the text. Every text change toggles the
 * clear button and is passed on as searchTextChanged. The field's colours are rebuilt from the
 * palette whenever it changes.
 */
#include "ui/pickers/SFSearchBar.h"

#include "ui/components/Appearance.h"
#include "ui/components/IconLibrary.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace quillery {

SFSearchBar::SFSearchBar(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    field_ = new QWidget(this);
    field_->setObjectName(QStringLiteral("searchBarField"));
    // A plain QWidget paints its style-sheet background only with this attribute set.
    field_->setAttribute(Qt::WA_StyledBackground);
    auto* inside = new QHBoxLayout(field_);
    inside->setContentsMargins(10, 8, 15, 8);
    auto* glass = new QLabel(field_);
    glass->setPixmap(IconLibrary::icon(u"magnifyingglass", QPalette::PlaceholderText).pixmap(16, 16));
    edit_ = new QLineEdit(field_);
    edit_->setObjectName(QStringLiteral("searchField"));
    edit_->setPlaceholderText(label);
    edit_->setFrame(false);
    edit_->setAccessibleName(label);
    clear_ = new QToolButton(field_);
    clear_->setObjectName(QStringLiteral("clearButton"));
    clear_->setIcon(IconLibrary::icon(u"xmark.circle.fill", QPalette::PlaceholderText));
    clear_->setAutoRaise(true);
    clear_->setToolTip(tr("Clear"));
    clear_->setAccessibleName(tr("Clear"));
    // Tab focus only, so clicking the button does not take focus from the edit; the click handler
    // also hands focus back to the edit.
    clear_->setFocusPolicy(Qt::TabFocus);
    clear_->hide();
    inside->addWidget(glass);
    inside->addWidget(edit_, 1);
    inside->addWidget(clear_);
    row->addSpacing(5);
    row->addWidget(field_, 1);
    row->addSpacing(5);

    cancel_ = new QPushButton(kCancel, this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setFlat(true);
    // Without this, Enter in the field could press Cancel when the bar sits in a dialog.
    cancel_->setAutoDefault(false);
    cancel_->hide();
    row->addWidget(cancel_);
    row->addSpacing(10);

    // Watching field_ as well lets a press on the padding or the magnifier enter editing, not only
    // one on the edit.
    field_->installEventFilter(this);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit searchTextChanged(text);
    });
    connect(clear_, &QToolButton::clicked, this, [this] {
        edit_->clear();
        edit_->setFocus();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        setEditing(false);
        // Editing is turned off first, so the searchTextChanged that clear() causes arrives with
        // isEditing() already false.
        edit_->clear();
    });
    applyColors();
}

QString SFSearchBar::searchText() const { return edit_->text(); }

void SFSearchBar::setSearchText(const QString& text) { edit_->setText(text); }

void SFSearchBar::setEditing(bool editing)
{
    // Repeated calls with the same state change nothing.
    if (editing == isEditing_)
        return;
    isEditing_ = editing;
    cancel_->setVisible(editing);
}

bool SFSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    // A press of any mouse button on either watched object enters editing.
    if (event->type() == QEvent::MouseButtonPress)
        setEditing(true);
    else if (watched == edit_ && event->type() == QEvent::FocusIn) {
        // A click or a move of the keyboard focus into the field; not the window opening.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            setEditing(true);
    }
    // The filter only watches: events still reach their targets.
    return QWidget::eventFilter(watched, event);
}

void SFSearchBar::changeEvent(QEvent* event)
{
    // The base handler runs first, so the new palette is in place before the colours are read.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void SFSearchBar::applyColors()
{
    // A step off the window colour, darker in the light appearance and lighter in the dark.
    const QColor window = palette().color(QPalette::Window);
    // In the dark appearance the window colour is lightened to 160 %; in the light one it is
    // darkened to 108 %.
    const QColor background = Appearance::isDark() ? window.lighter(160) : window.darker(108);
    const QColor text = palette().color(QPalette::Text);
    // The sheet is set on field_, so its selectors reach only the field and its children.
    field_->setStyleSheet(QStringLiteral("#searchBarField { background: %1; border-radius: 8px; }"
                                         "#searchField { background: transparent; color: %2; }")
                              .arg(background.name(), text.name()));
}

} // namespace quillery
