#include "actions/lines/TextActionRemoveEmptyLines.h"

#include "base/ParallelWork.h"
#include "engine/RunThreads.h"
#include "text/CharacterSets.h"
#include "text/LinePieces.h"
#include "text/Lines.h"

#include <string>
#include <vector>

namespace quillery {

namespace {

// What a piece of the text keeps, written over the piece's own start.
struct KeptLines {
    qsizetype size = 0;  // units written, line feeds between the kept lines included
    qsizetype count = 0; // lines kept (an empty one among them counts)
};

// The lines of piece kept, joined with "\n" and written from out on, which may be the piece's own
// start: every line is moved only towards the start, over units already read. A line is dropped
// when empty (after trimming) and, with onlyDoubleEmptyLines, also the line before it was empty.
KeptLines keepLines(QStringView piece, char16_t* out, const TextActionRemoveEmptyLinesOptions& options, bool previousWasEmpty)
{
    KeptLines kept;
    forEachLine(piece, [&](QStringView line) {
        if (options.trimLinesBeforeApply)
            line = trimWhitespacesAndNewlines(line);
        const bool empty = line.isEmpty();
        const bool drop = empty && (!options.onlyDoubleEmptyLines || previousWasEmpty);
        previousWasEmpty = empty;
        if (drop)
            return;
        if (kept.count++ > 0)
            out[kept.size++] = u'\n';
        std::char_traits<char16_t>::move(out + kept.size, line.utf16(), std::size_t(line.size()));
        kept.size += line.size();
    });
    return kept;
}

bool isEmptyLine(QStringView line, const TextActionRemoveEmptyLinesOptions& options)
{
    return (options.trimLinesBeforeApply ? trimWhitespacesAndNewlines(line) : line).isEmpty();
}

} // namespace

TextActionRemoveEmptyLines::TextActionRemoveEmptyLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionRemoveEmptyLines::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

// The text is cut at line feeds into pieces, each piece's kept lines are written over its own
// start in parallel, and the pieces' results are then moved together. Whether a line is dropped
// depends only on it and the line before, so each piece needs only the emptiness of the line that
// ends the piece before, read before any piece is written.
QString TextActionRemoveEmptyLines::transformTaking(QString&& text, const RunContext& context)
{
    const TextActionRemoveEmptyLinesOptions current = options();
    QThreadPool& pool = threadPool(context);
    char16_t* const data = reinterpret_cast<char16_t*>(text.data()); // a shared text is copied first
    const std::vector<QStringView> pieces = linePiecesFor(QStringView(data, text.size()), pool);
    const std::size_t count = pieces.size();
    std::vector<char> endsEmpty(count);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const QStringView piece = pieces[i];
        endsEmpty[i] = isEmptyLine(piece.sliced(piece.lastIndexOf(u'\n') + 1), current);
    }
    // A piece left out by a newer run keeps all of its lines as they are.
    std::vector<KeptLines> kept(count);
    for (std::size_t i = 0; i < count; ++i)
        kept[i] = {pieces[i].size(), 1};
    runInParallel(pool, qsizetype(count), [&](qsizetype i) {
        const QStringView piece = pieces[std::size_t(i)];
        char16_t* const start = data + (piece.utf16() - data);
        kept[std::size_t(i)] = keepLines(piece, start, current, i > 0 && endsEmpty[std::size_t(i) - 1]);
    }, [&context] { return isSuperseded(context); });
    // Every piece's result lies at or after the end of what comes before it, so moving each towards
    // the start in order never overwrites one not yet moved.
    qsizetype size = 0;
    bool anyKept = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (kept[i].count == 0)
            continue;
        if (anyKept)
            data[size++] = u'\n';
        anyKept = true;
        const char16_t* const from = pieces[i].utf16();
        if (from != data + size)
            std::char_traits<char16_t>::move(data + size, from, std::size_t(kept[i].size));
        size += kept[i].size;
    }
    text.truncate(size);
    return std::move(text);
}

} // namespace quillery
