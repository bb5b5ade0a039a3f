#include "ui/pickers/SymbolsPicker.h"

#include "ui/components/IconLibrary.h"
#include "ui/pickers/AdaptiveGridLayout.h"
#include "ui/pickers/SFSearchBar.h"
#include "ui/pickers/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillery {

namespace {
// Each cell has this much room above it, besides the rows' spacing.
constexpr int kCellTopPadding = 5;
} // namespace

SymbolsPicker::SymbolsPicker(const QString& selection, const QString& title, const QString& searchbarLabel,
                             bool autoDismiss, QToolButton* closeButton, QWidget* parent)
    : QDialog(parent), selection_(selection)
{
    vm_ = new SymbolsPickerViewModel(title, searchbarLabel, autoDismiss, this);
    build(closeButton);
}

SymbolsPicker::SymbolsPicker(const QString& selection, const QString& title, const QString& searchbarLabel,
                             bool autoDismiss, SymbolLoader loader, QToolButton* closeButton, QWidget* parent)
    : QDialog(parent), selection_(selection)
{
    vm_ = new SymbolsPickerViewModel(title, searchbarLabel, autoDismiss, std::move(loader), this);
    build(closeButton);
}

void SymbolsPicker::build(QToolButton* closeButton)
{
    setObjectName(QStringLiteral("symbolsPicker"));
    setWindowTitle(vm_->title());
    resize(420, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 6, 5, 6);

    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(vm_->title(), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    if (!closeButton) {
        closeButton = new QToolButton;
        closeButton->setIcon(IconLibrary::icon(u"xmark.circle"));
        closeButton->setIconSize(QSize(22, 22));
        closeButton->setAutoRaise(true);
    }
    closeButton->setParent(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setToolTip(tr("Close"));
    closeButton->setAccessibleName(tr("Close"));
    // The title stays centred: a space as wide as the button on the other side.
    bar->addSpacing(closeButton->sizeHint().width());
    bar->addWidget(title, 1);
    bar->addWidget(closeButton);
    column->addLayout(bar);
    connect(closeButton, &QToolButton::clicked, this, &QDialog::reject);

    searchBar_ = new SFSearchBar(vm_->searchbarLabel(), this);
    searchBar_->setObjectName(QStringLiteral("searchBar"));
    column->addWidget(searchBar_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 5, 0, 5);
    grid_ = new QWidget(content);
    grid_->setObjectName(QStringLiteral("symbolGrid"));
    gridLayout_ = new AdaptiveGridLayout(kMinimumColumnWidth, kRowSpacing + kCellTopPadding, grid_);
    gridLayout_->setContentsMargins(0, kCellTopPadding, 0, 0);
    contentColumn->addWidget(grid_);
    loadMore_ = new QPushButton(IconLibrary::icon(u"square.and.arrow.down"), kLoadMore, content);
    loadMore_->setObjectName(QStringLiteral("loadMoreButton"));
    loadMore_->setAutoDefault(false);
    contentColumn->addWidget(loadMore_, 0, Qt::AlignHCenter);
    contentColumn->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);

    connect(loadMore_, &QPushButton::clicked, vm_, &SymbolsPickerViewModel::loadMoreSymbols);
    connect(vm_, &SymbolsPickerViewModel::symbolsChanged, this, &SymbolsPicker::showSymbols);
    connect(searchBar_, &SFSearchBar::searchTextChanged, this, &SymbolsPicker::searchTextChanged);
    showSymbols();
}

void SymbolsPicker::setSelection(const QString& name)
{
    if (name == selection_)
        return;
    selection_ = name;
    for (SymbolIcon* cell : cells_)
        cell->setSelection(name);
    emit selectionChanged(name);
    if (vm_->autoDismiss())
        accept();
}

QStringList SymbolsPicker::shownSymbols() const
{
    QStringList names;
    for (const SymbolIcon* cell : cells_)
        names.append(cell->symbolName());
    return names;
}

void SymbolsPicker::searchTextChanged(const QString& text)
{
    if (text.isEmpty())
        vm_->resetSymbols();
    else
        vm_->searchSymbols(text);
}

void SymbolsPicker::showSymbols()
{
    // Cells already showing the right names stay, so "Load More" only adds the new page.
    const QStringList& names = vm_->symbols();
    std::size_t keep = 0;
    while (keep < cells_.size() && qsizetype(keep) < names.size() && cells_[keep]->symbolName() == names[qsizetype(keep)])
        ++keep;
    for (std::size_t i = keep; i < cells_.size(); ++i)
        delete cells_[i];
    cells_.resize(keep);
    for (qsizetype i = qsizetype(keep); i < names.size(); ++i) {
        auto* cell = new SymbolIcon(names[i], selection_, grid_);
        connect(cell, &SymbolIcon::picked, this, &SymbolsPicker::setSelection);
        gridLayout_->addWidget(cell);
        cells_.push_back(cell);
    }
    updateLoadMore();
}

void SymbolsPicker::updateLoadMore()
{
    loadMore_->setVisible(vm_->hasMoreSymbols() && searchBar_->searchText().isEmpty());
}

} // namespace quillery
