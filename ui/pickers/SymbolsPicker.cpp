/*
 * Builds the paged symbol picker. The picker is a dialog whose view model holds the list of names,
 * whose search bar switches that list between pages and search results, and whose Grid lays the
 * list out in adaptive columns. The view model's symbolsChanged signal drives showSymbols, which
 * hands the list to the grid and shows or hides "Load More". Scrolling, resizing and showing make
 * the grid create cells for the rows near sight. A pick in the grid comes back through a callback
 * to setSelection, which updates the cells' highlight, emits selectionChanged and, with
 * autoDismiss, accepts the dialog.
 */
#include "ui/pickers/SymbolsPicker.h"

#include "ui/components/IconLibrary.h"
#include "ui/components/SheetBar.h"
#include "ui/pickers/AdaptiveGridLayout.h"
#include "ui/pickers/SFSearchBar.h"
#include "ui/pickers/SymbolIcon.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <map>

namespace quillery {

namespace {

// Each cell has this much room above it, besides the rows' spacing.
constexpr int kCellTopPadding = 5;
// The horizontal gap between columns, passed to AdaptiveColumns::fit with the minimum column
// width.
constexpr int kColumnSpacing = 8;

} // namespace

// The grid of names in adaptive columns. Its height is that of every row, but cells are made only
// for the rows in sight (and a screenful around them) as they scroll into view, so a search with
// thousands of matches costs a screenful of cells.
class SymbolsPicker::Grid final : public QWidget {
public:
    Grid(std::function<void(const QString&)> picked, QWidget* parent)
        : QWidget(parent), picked_(std::move(picked))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Height-for-width lets the scroll area's layout ask heightForWidth, so the grid grows
        // tall enough to hold every row at the current width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Every row uses this one height, measured once from a temporary cell with no name. Row
        // positions are then plain arithmetic, and no cell has to exist to place the next.
        cellHeight_ = SymbolIcon(QString(), QString()).sizeHint().height();
    }

    const QStringList& names() const { return names_; }

    // Cells that still show the same name at the same place stay.
    void setNames(const QStringList& names)
    {
        // keep counts the leading names both lists share. For example, old [a, b, c] and new [a,
        // b, x, y] give keep 2, so cells 0 and 1 survive and cell 2 is deleted, to be made again
        // for x once it is in sight.
        qsizetype keep = 0;
        while (keep < names_.size() && keep < names.size() && names_[keep] == names[keep])
            ++keep;
        for (auto it = cells_.begin(); it != cells_.end();) {
            if (it->first >= keep) {
                delete it->second;
                it = cells_.erase(it);
            } else {
                ++it;
            }
        }
        names_ = names;
        // updateGeometry makes the layout ask for the new height before the cells are placed.
        updateGeometry();
        placeCells();
    }

    void setSelection(const QString& selection)
    {
        // Stored so that cells created later start with it; existing cells are told directly.
        selection_ = selection;
        for (const auto& [index, cell] : cells_)
            cell->setSelection(selection);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rows round up. For example, 250 names in 4 columns make 63 rows; with 60-pixel cells the
        // height is 63 × 65 + 62 × 20 = 5335, with spacing only between rows. No names give 0.
        const qsizetype rows = (names_.size() + columns(width).count - 1) / columns(width).count;
        return rows == 0 ? 0 : int(rows * (cellHeight_ + kCellTopPadding) + (rows - 1) * SymbolsPicker::kRowSpacing);
    }
    // A preferred width of four minimum columns (280), and the height the names take at 400 wide.
    QSize sizeHint() const override { return QSize(4 * SymbolsPicker::kMinimumColumnWidth, heightForWidth(400)); }

    // Makes the cells of the rows in sight.
    void placeCells()
    {
        // seen is the grid's visible part in its own coordinates, clipped by the scroll area's
        // viewport; it is empty while the grid is hidden, and then nothing is made.
        const QRect seen = visibleRegion().boundingRect();
        if (seen.isEmpty() || names_.isEmpty())
            return;
        const AdaptiveColumns columns = this->columns(width());
        const int rowHeight = cellHeight_ + kCellTopPadding + SymbolsPicker::kRowSpacing;
        // A screenful above and below is included. With 85-pixel rows and a view from 1000 to
        // 1399, rows 7 to 21 are made, which is indices 28 to 87 at 4 columns, capped at the last
        // name.
        const int firstRow = std::max(0, (seen.top() - seen.height()) / rowHeight);
        const int lastRow = (seen.bottom() + seen.height()) / rowHeight;
        const qsizetype first = qsizetype(firstRow) * columns.count;
        const qsizetype last = std::min(names_.size(), qsizetype(lastRow + 1) * columns.count);
        for (qsizetype index = first; index < last; ++index) {
            // operator[] inserts a null entry for a new index, which is filled at once. Cells stay
            // in the map once made, even after they scroll away, until setNames drops them.
            SymbolIcon*& cell = cells_[index];
            if (!cell) {
                cell = new SymbolIcon(names_[index], selection_, this);
                // Connected with the grid as context, so the callback ends with the grid.
                QObject::connect(cell, &SymbolIcon::picked, this, picked_);
                cell->show();
            }
            const int row = int(index / columns.count);
            const int column = int(index % columns.count);
            // Each cell is limited to its column's width and the common height, then centred in
            // its column. Every cell in range is repositioned, so kept cells follow a change in
            // the column count.
            const QSize size = cell->sizeHint().boundedTo(QSize(int(columns.width), cellHeight_));
            const qreal x = columns.x(column) + (columns.width - size.width()) / 2;
            cell->setGeometry(QRect(QPoint(int(x), row * rowHeight + kCellTopPadding), size));
        }
    }

protected:
    // A new width can change both the column count and the visible area, so the cells are placed
    // again.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeCells();
    }
    // The visible region stays empty until the grid is shown, so the first cells are made here.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        placeCells();
    }

private:
    static AdaptiveColumns columns(int width)
    {
        return AdaptiveColumns::fit(width, SymbolsPicker::kMinimumColumnWidth, kColumnSpacing);
    }

    std::function<void(const QString&)> picked_;
    QStringList names_;
    QString selection_;
    int cellHeight_ = 0;
    // Ordered by index, so setNames can drop every index from keep onward in one pass.
    std::map<qsizetype, SymbolIcon*> cells_;
};

SymbolsPicker::SymbolsPicker(const QString& selection, const QString& title, const QString& searchbarLabel,
                             bool autoDismiss, QToolButton* closeButton, QWidget* parent)
    : QDialog(parent), selection_(selection)
{
    // The view model is parented to the dialog, and its constructor has already loaded the first
    // page.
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

    // Without a given button, a default auto-raised one with a 22-pixel icon is made. Either way
    // it gets the same name, tooltip and accessible name, and it only rejects, leaving the
    // selection as it was.
    if (!closeButton) {
        closeButton = new QToolButton;
        closeButton->setIcon(IconLibrary::icon(u"xmark.circle"));
        closeButton->setIconSize(QSize(22, 22));
        closeButton->setAutoRaise(true);
    }
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setToolTip(tr("Close"));
    closeButton->setAccessibleName(tr("Close"));
    column->addWidget(new SheetBar(nullptr, vm_->title(), closeButton, this));
    connect(closeButton, &QToolButton::clicked, this, &QDialog::reject);

    searchBar_ = new SFSearchBar(vm_->searchbarLabel(), this);
    searchBar_->setObjectName(QStringLiteral("searchBar"));
    column->addWidget(searchBar_);

    scroll_ = new QScrollArea(this);
    // Widget-resizable with no horizontal scroll bar, so the content always takes the viewport's
    // width and the grid's column count follows it.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 5, 0, 5);
    // Picks come back through this callback, so only the picker's setSelection changes the
    // selection.
    grid_ = new Grid([this](const QString& name) { setSelection(name); }, content);
    grid_->setObjectName(QStringLiteral("symbolGrid"));
    contentColumn->addWidget(grid_);
    loadMore_ = new QPushButton(IconLibrary::icon(u"square.and.arrow.down"), kLoadMore, content);
    loadMore_->setObjectName(QStringLiteral("loadMoreButton"));
    // Not auto-default, so Enter in the search bar never presses it as the dialog's default
    // button.
    loadMore_->setAutoDefault(false);
    contentColumn->addWidget(loadMore_, 0, Qt::AlignHCenter);
    // The stretch keeps the grid and button at the top when the names fill less than the viewport.
    contentColumn->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);

    const auto placeCells = [this] { grid_->placeCells(); };
    // Each change of scroll position can reveal new rows, so cells are placed again.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, placeCells);
    connect(loadMore_, &QPushButton::clicked, vm_, &SymbolsPickerViewModel::loadMoreSymbols);
    connect(vm_, &SymbolsPickerViewModel::symbolsChanged, this, &SymbolsPicker::showSymbols);
    connect(searchBar_, &SFSearchBar::searchTextChanged, this, &SymbolsPicker::searchTextChanged);
    // The view model emitted its first page in its constructor, before this connection existed, so
    // that page is shown explicitly here.
    showSymbols();
}

void SymbolsPicker::setSelection(const QString& name)
{
    // Picking the current name again emits nothing and never dismisses.
    if (name == selection_)
        return;
    selection_ = name;
    grid_->setSelection(name);
    emit selectionChanged(name);
    if (vm_->autoDismiss())
        accept();
}

const QStringList& SymbolsPicker::shownSymbols() const { return grid_->names(); }

void SymbolsPicker::searchTextChanged(const QString& text)
{
    // An empty search goes back to the first page, dropping any pages added with Load More, rather
    // than searching for nothing.
    if (text.isEmpty())
        vm_->resetSymbols();
    else
        vm_->searchSymbols(text);
}

void SymbolsPicker::showSymbols()
{
    grid_->setNames(vm_->symbols());
    updateLoadMore();
}

void SymbolsPicker::updateLoadMore()
{
    // Shown only while the loader has more pages and no search is active; search results arrive
    // whole.
    loadMore_->setVisible(vm_->hasMoreSymbols() && searchBar_->searchText().isEmpty());
}

} // namespace quillery
