/*
 * Spreads line-wise work on a text over a thread pool: the text is cut at line feeds into views,
 * each piece is mapped or written by itself, and the results are put back in order with one line
 * feed between neighbours. mappedInParallel joins owned results with joinedWithLineFeeds.
 * mappedInPlaceInParallel writes same-length results over the text's own storage.
 * writtenInParallel sizes every piece first, so each thread writes at its own offset in one
 * output.
 */
#include "text/LinePieces.h"

#include "base/LargeBuffers.h"
#include "base/ParallelWork.h"

#include <algorithm>
#include <utility>

namespace quillery {

// Cut i is the first line feed at or after i/count of the way in, and never before the previous
// cut, so the pieces stay in order. Example: "ab\ncd\nef" with count 2 aims at 8/2*1 = 4, finds
// the line feed at 5, and gives "ab\ncd" and "ef".
std::vector<QStringView> cutAtLineFeeds(QStringView text, qsizetype count)
{
    std::vector<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 1; i < count; ++i) {
        const qsizetype cut = text.indexOf(u'\n', std::max(start, text.size() / count * i));
        if (cut < 0)
            break;
        pieces.push_back(text.sliced(start, cut - start));
        start = cut + 1;
    }
    pieces.push_back(text.sliced(start));
    return pieces;
}

std::vector<QStringView> linePiecesFor(QStringView text, const QThreadPool& pool)
{
    return cutAtLineFeeds(text, parallelPieceCount(pool, text.size()));
}

QString joinedWithLineFeeds(std::vector<QString>&& pieces)
{
    if (pieces.size() == 1)
        return std::move(pieces.front());
    // Piece i starts at offsets[i], with its line feed just before it: piece sizes 3 and 2 give
    // offsets 0 and 4 and a joined size of 6.
    std::vector<qsizetype> offsets(pieces.size());
    qsizetype size = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        offsets[i] = size + (i > 0 ? 1 : 0);
        size = offsets[i] + pieces[i].size();
    }
    QString joined;
    reserveLarge(joined, size);
    joined.resize(size);
    // One piece after the other, each released once copied: copies side by side would hold every
    // piece until the joined text is whole, twice the output at once.
    char16_t* const out = reinterpret_cast<char16_t*>(joined.data());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out[offsets[i] - 1] = u'\n';
        std::copy_n(pieces[i].utf16(), pieces[i].size(), out + offsets[i]);
        pieces[i] = QString();
    }
    return joined;
}

std::optional<QString> mappedInParallel(const QString& text, QThreadPool& pool,
                                        const std::function<QString(QStringView)>& map,
                                        const std::function<bool()>& stop)
{
    const std::vector<QStringView> pieces = linePiecesFor(text, pool);
    if (pieces.size() < 2)
        return std::nullopt;
    std::vector<QString> results(pieces.size());
    // A false from runInParallel drops every mapped piece and returns the text as given.
    if (!runInParallel(pool, qsizetype(pieces.size()), [&](qsizetype i) { results[i] = map(pieces[i]); }, stop))
        return text;
    return joinedWithLineFeeds(std::move(results));
}

std::optional<QString> mappedInPlaceInParallel(QString& text, QThreadPool& pool,
                                               const std::function<QString(QStringView)>& map,
                                               const std::function<bool()>& stop)
{
    // About a megabyte of text a piece.
    constexpr qsizetype kPieceUnits = qsizetype(1) << 19;
    const qsizetype threadPieces = parallelPieceCount(pool, text.size());
    // Writing results through data() needs storage that no other holder shares.
    if (!text.isDetached() || threadPieces < 2)
        return std::nullopt;
    // There is at least one piece per kPieceUnits: a 2^26-unit text with 8 thread pieces aims at
    // 128 pieces of about 2^19 units each.
    const std::vector<QStringView> pieces = cutAtLineFeeds(text, std::max(threadPieces, text.size() / kPieceUnits));
    if (pieces.size() < 2)
        return std::nullopt;
    char16_t* const data = reinterpret_cast<char16_t*>(text.data());
    // The mappings of another length, kept until the pieces are joined; one flag a piece, each
    // written by the thread that maps it.
    std::vector<QString> resized(pieces.size());
    // These are char, not bool: std::vector<bool> packs flags into shared words, which threads
    // setting different flags would both write.
    std::vector<char> isResized(pieces.size(), false);
    const bool done = runInParallel(pool, qsizetype(pieces.size()), [&](qsizetype i) {
        QString mapped = map(pieces[i]);
        if (mapped.size() == pieces[i].size()) {
            // A same-length result goes over its own piece, found by the view's distance from
            // data; each thread writes only within its own piece.
            std::copy_n(mapped.utf16(), mapped.size(), data + (pieces[i].utf16() - data));
            return;
        }
        resized[i] = std::move(mapped);
        isResized[i] = true;
    }, stop);
    // The text itself comes back. It is fully mapped when no piece changed length, and when
    // stopped, mapped in whichever pieces were written in place.
    if (!done || std::find(isResized.begin(), isResized.end(), true) == isResized.end())
        return std::move(text);
    // Each piece, mapped where it lies or beside it, copied once into the joined text.
    qsizetype size = qsizetype(pieces.size()) - 1;
    // size began at one unit per line feed between pieces; each piece adds its mapped length.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        size += isResized[i] ? resized[i].size() : pieces[i].size();
    QString joined;
    reserveLarge(joined, size);
    joined.resize(size);
    char16_t* out = reinterpret_cast<char16_t*>(joined.data());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            *out++ = u'\n';
        const QStringView piece = isResized[i] ? QStringView(resized[i]) : pieces[i];
        out = std::copy_n(piece.utf16(), piece.size(), out);
        resized[i] = QString();
    }
    return joined;
}

PagesReleasedBehind readingOf(QStringView piece, TextAfterReading after)
{
    if (after == TextAfterReading::kept)
        return {};
    // A released text's storage is its caller's to change, though seen here through a view.
    return PagesReleasedBehind(const_cast<char16_t*>(piece.utf16()));
}

std::function<bool()> writingStop(TextAfterReading after, const std::function<bool()>& stop)
{
    return after == TextAfterReading::kept ? stop : std::function<bool()>();
}

std::optional<QString> writtenInParallel(const QString& text, QThreadPool& pool,
                                         const std::function<qsizetype(QStringView)>& sizeOf,
                                         const std::function<void(QStringView, char16_t*, PagesReleasedBehind&)>& write,
                                         const std::function<bool()>& stop, TextAfterReading after)
{
    const std::vector<QStringView> pieces = linePiecesFor(text, pool);
    if (pieces.size() < 2)
        return std::nullopt;
    const auto count = qsizetype(pieces.size());
    std::vector<qsizetype> offsets(pieces.size() + 1, 0);
    // offsets[i + 1] holds piece i's output size plus its leading line feed; the prefix sums below
    // turn offsets[i] into where piece i's output begins. Sizes 3, 4, 2 give 0, 3, 8, 11, so piece
    // 1 puts its line feed at 3 and its text at 4 to 7. A stop at this stage returns the text
    // before any page has been released.
    if (!runInParallel(pool, count, [&](qsizetype i) { offsets[i + 1] = sizeOf(pieces[i]) + (i > 0 ? 1 : 0); }, stop))
        return text;
    for (std::size_t i = 1; i < offsets.size(); ++i)
        offsets[i] += offsets[i - 1];
    QString written(offsets.back(), Qt::Uninitialized);
    adviseHugePages(written.data(), std::size_t(written.size()) * sizeof(QChar));
    char16_t* const out = reinterpret_cast<char16_t*>(written.data());
    // Only a kept text can be stopped here, and it then comes back whole.
    if (!runInParallel(pool, count, [&](qsizetype i) {
            qsizetype at = offsets[i];
            if (i > 0)
                out[at++] = u'\n';
            PagesReleasedBehind reading = readingOf(pieces[i], after);
            write(pieces[i], out + at, reading);
        }, writingStop(after, stop)))
        return text;
    return written;
}

} // namespace quillery
