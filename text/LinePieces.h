#pragma once

#include "base/LargeBuffers.h"

#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace quillery {

// Line-wise work on a large text spread over threads: the text is cut at line feeds into pieces
// of similar size, one per thread, each piece is worked on by itself, and the results are put
// together in order, so the output is the same on every run and the same as the work done on the
// whole text at once.

// The text cut at line feeds into at most `count` pieces; the line feeds cut at belong to no piece,
// so the text is the pieces joined with "\n". A text without a line feed where a cut would go gives
// fewer pieces (one at least).
std::vector<QStringView> cutAtLineFeeds(QStringView text, qsizetype count);
// The same, with the piece count that suits the pool (parallelPieceCount()).
std::vector<QStringView> linePiecesFor(QStringView text, const QThreadPool& pool);

// The pieces joined with "\n" into one text. Each piece is released once it has been copied, so
// the pieces and the joined text are not held whole at once.
QString joinedWithLineFeeds(std::vector<QString>&& pieces);

// map(piece) for the line pieces of text, run in parallel, joined with "\n". Nothing when the
// text gives one piece only (the caller does the work itself); the text as it is when stop()
// answered true (a stopped run's result is dropped).
std::optional<QString> mappedInParallel(const QString& text, QThreadPool& pool,
                                        const std::function<QString(QStringView)>& map,
                                        const std::function<bool()>& stop);

// mappedInParallel() for a text its caller alone holds and gives up: a piece whose mapping keeps its
// length is written over it where it lies, so that the result is the text itself when every piece
// keeps its length, and else the pieces joined, only those that changed length having been held
// beside it. The pieces are small, so that the ones being mapped at once take little memory besides
// the text. Nothing, the text unchanged, when it is shared or gives one piece only; the text in an
// unknown state when stop() answered true (a stopped run's result is dropped).
std::optional<QString> mappedInPlaceInParallel(QString& text, QThreadPool& pool,
                                               const std::function<QString(QStringView)>& map,
                                               const std::function<bool()>& stop);

// What becomes of the text given to writtenInParallel(): kept whole, or its pages given back as it
// is read, for a text its caller alone holds and has given up (the text is then lost).
enum class TextAfterReading { kept, released };

// What may become of a text given up to an action: released where nothing else holds it.
inline TextAfterReading afterReadingTaken(const QString& text)
{
    return text.isDetached() ? TextAfterReading::released : TextAfterReading::kept;
}

// The reading of piece, a piece of a text, front to back: it gives the text's pages back behind it
// when the text is released, and nothing when it is kept.
PagesReleasedBehind readingOf(QStringView piece, TextAfterReading after);

// What may stop the writing of a text read so: stop while the text is kept whole; nothing once it
// is released, since a text that has given pages back is no longer whole to return.
std::function<bool()> writingStop(TextAfterReading after, const std::function<bool()>& stop);

// The same for work that can size each piece's output before writing it: sizeOf(piece) for every
// piece, then write(piece, out, reading) straight into one text at the piece's place (out has room
// for sizeOf(piece) units), so the output is made once, with no pieces to join. The writer tells
// reading how far it has read the piece (reading.readTo()), which gives those pages back when the
// text is released. A released text is written to the end: stop() is asked only while sizing.
std::optional<QString> writtenInParallel(const QString& text, QThreadPool& pool,
                                         const std::function<qsizetype(QStringView)>& sizeOf,
                                         const std::function<void(QStringView, char16_t*, PagesReleasedBehind&)>& write,
                                         const std::function<bool()>& stop,
                                         TextAfterReading after = TextAfterReading::kept);

} // namespace quillery
