/*
 * Paints a large read-only text line by line in a fixed-pitch font. setText stores the text, bumps
 * a generation counter and hands the text to a worker that records each line's start offset and
 * the longest line's length. The result is posted back to the main thread and kept only if its
 * generation is still current. Until then paintEvent scans the first lines directly and both
 * scroll ranges stay at zero.
 */
#include "ui/main/LargeTextView.h"

#include "base/MainThread.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace quillery {

namespace {

// Left inset in pixels of the painted text, also taken twice from the width when counting visible
// columns.
constexpr int kMargin = 4;
// Before the index is there, a line is looked for this far only; the rest of a longer one is out
// of sight anyway.
constexpr qsizetype kUnindexedLineScan = qsizetype(1) << 20;

// The line without its break: "\r\n" ends a line as well as "\n".
QStringView withoutBreak(QStringView line)
{
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

int clampedToInt(qsizetype value)
{
    // A negative count, such as fewer lines than rows in sight, becomes 0 so the scroll range
    // collapses; counts beyond int's limit stop at its maximum.
    return int(std::clamp<qsizetype>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateScrollBars();
}

LargeTextView::~LargeTextView() = default;

void LargeTextView::setText(const QString& text)
{
    text_ = text;
    index_.reset();
    // An index still being built for an earlier text then carries an older generation and is
    // dropped when it arrives.
    const quint64 generation = ++generation_;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();

    // The worker holds its own reference to the text, so a newer text or the view's end does not
    // pull it away; the index comes back through the main thread, where the guard is checked.
    QPointer<LargeTextView> guard(this);
    runOnWorker([guard = std::move(guard), generation, text]() mutable {
        std::shared_ptr<const LineIndex> index = buildIndex(text);
        postToMainThread([guard = std::move(guard), generation, index = std::move(index)]() mutable {
            if (guard)
                guard->indexArrived(generation, std::move(index));
        });
    });
}

std::shared_ptr<const LargeTextView::LineIndex> LargeTextView::buildIndex(const QString& text)
{
    auto index = std::make_shared<LineIndex>();
    // Only the first 2^32-1 units are searched, so every start offset fits in a uint32_t.
    const QStringView view = QStringView(text).first(std::min<qsizetype>(text.size(), std::numeric_limits<std::uint32_t>::max()));
    index->starts.reserve(std::size_t(view.size() / 64 + 1));
    qsizetype start = 0;
    while (true) {
        // Each start is pushed before its break is searched for, so a text ending in a break, or
        // an empty one, gets a final empty line: "a\nb\n" gives starts 0, 2 and 4.
        index->starts.push_back(std::uint32_t(start));
        const qsizetype end = view.indexOf(u'\n', start);
        // The length runs up to the '\n', so a line ending in "\r\n" counts one unit more than it
        // paints.
        const qsizetype length = (end < 0 ? view.size() : end) - start;
        index->longestLine = std::max(index->longestLine, length);
        if (end < 0)
            break;
        start = end + 1;
    }
    return index;
}

void LargeTextView::indexArrived(quint64 generation, std::shared_ptr<const LineIndex> index)
{
    if (generation != generation_)
        return;
    index_ = std::move(index);
    updateScrollBars();
    viewport()->update();
    emit indexed();
}

qsizetype LargeTextView::lineCount() const { return index_ ? qsizetype(index_->starts.size()) : 0; }

qsizetype LargeTextView::firstVisibleLine() const { return verticalScrollBar()->value(); }

QStringView LargeTextView::line(qsizetype number) const
{
    if (!index_ || number < 0 || number >= lineCount())
        return {};
    const qsizetype start = index_->starts[std::size_t(number)];
    // A line ends where the next one starts, so the slice takes in its break, which withoutBreak
    // removes; the last line runs to the text's end.
    const qsizetype end = number + 1 < lineCount() ? qsizetype(index_->starts[std::size_t(number + 1)]) : text_.size();
    return withoutBreak(QStringView(text_).sliced(start, end - start));
}

int LargeTextView::lineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

int LargeTextView::columnWidth() const { return std::max(1, QFontMetrics(font()).horizontalAdvance(u'M')); }

void LargeTextView::updateScrollBars()
{
    const int visibleRows = std::max(1, viewport()->height() / lineHeight());
    const int visibleColumns = std::max(1, (viewport()->width() - 2 * kMargin) / columnWidth());
    const qsizetype lines = lineCount();
    const qsizetype longest = index_ ? index_->longestLine : 0;
    // With 100 lines and 30 rows in sight the range is 0 to 70, so the last line can reach the
    // bottom row.
    verticalScrollBar()->setRange(0, clampedToInt(lines - visibleRows));
    verticalScrollBar()->setPageStep(visibleRows);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, clampedToInt(longest - visibleColumns));
    horizontalScrollBar()->setPageStep(visibleColumns);
    horizontalScrollBar()->setSingleStep(4);
}

void LargeTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());
    const int height = lineHeight();
    // Two extra rows and columns cover a partly visible row or column at the edges.
    const int rows = viewport()->height() / height + 2;
    const qsizetype firstColumn = horizontalScrollBar()->value();
    const qsizetype columns = viewport()->width() / columnWidth() + 2;

    const auto paintLine = [&](int row, QStringView text) {
        // A line shorter than the horizontal scroll position leaves its row blank.
        if (firstColumn >= text.size())
            return;
        qsizetype from = firstColumn;
        // Never start on the second half of a surrogate pair.
        if (from > 0 && text[from].isLowSurrogate())
            ++from;
        // Only the columns in sight become a QString, so a very long line costs no more to paint
        // than a short one.
        const QStringView visible = text.sliced(from, std::min(columns, text.size() - from));
        painter.drawText(kMargin, row * height + metrics.ascent(), visible.toString());
    };

    if (index_) {
        const qsizetype first = firstVisibleLine();
        for (int row = 0; row < rows && first + row < lineCount(); ++row)
            paintLine(row, line(first + row));
        return;
    }
    // Not indexed yet: the first lines, found as they are painted.
    const QStringView all(text_);
    qsizetype start = 0;
    for (int row = 0; row < rows && start < all.size(); ++row) {
        // Each row searches at most kUnindexedLineScan units for its break; when none turns up,
        // the row shows that prefix and painting stops.
        const QStringView rest = all.sliced(start, std::min(all.size() - start, kUnindexedLineScan));
        const qsizetype end = rest.indexOf(u'\n');
        paintLine(row, withoutBreak(end < 0 ? rest : rest.first(end + 1)));
        if (end < 0)
            break;
        start += end + 1;
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LargeTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the line height and column width, so both scroll ranges are recomputed.
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
}

} // namespace quillery
