#include "actions/lines/TextActionBreakLines.h"

#include "base/LargeBuffers.h"
#include "base/Logging.h"
#include "base/ParallelWork.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/Graphemes.h"
#include "text/LinePieces.h"
#include "text/Lines.h"
#include "text/PlainSearch.h"
#include "text/WordWalk.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace quillery {

namespace {

// Joins the pieces of the word and sentence modes: the first piece as it is, every later
// non-empty piece after a line break, even when nothing was written before it.
class PieceJoiner {
public:
    explicit PieceJoiner(qsizetype expectedSize) { text_.reserve(expectedSize); }

    void append(QStringView piece)
    {
        if (!piece.isEmpty()) {
            if (!first_)
                text_ += u'\n';
            text_ += piece;
        }
        first_ = false;
    }

    QString take() { return std::move(text_); }

private:
    QString text_;
    bool first_ = true;
};

bool isSentenceTerminator(QChar c) { return c == u'.' || c == u'?' || c == u'!' || c == u';'; }

QString breakAfterEveryWord(const QString& text)
{
    PieceJoiner result(text.size());
    forEachWordPiece(text, [&](QStringView piece) { result.append(piece); });
    return result.take();
}

QString breakAfterEverySentence(const QString& text)
{
    PieceJoiner result(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSentenceTerminator(text[i])) {
            result.append(QStringView(text).sliced(start, i - start));
            start = i + 1;
        }
    }
    result.append(QStringView(text).sliced(start));
    return result.take();
}

// Output that is the input with line feeds added; gives up before passing the limit.
class BreakWriter {
public:
    BreakWriter(const QString& input, OutputLimit limit) : input_(input), limit_(limit)
    {
        text_.reserve(input.size() + input.size() / 8);
    }

    void append(QStringView part) { text_ += part; }
    // False once the output would pass the limit.
    [[nodiscard]] bool addBreak()
    {
        if (!limit_.fits(input_.size() + ++added_))
            return false;
        text_ += u'\n';
        return true;
    }
    QString take() { return std::move(text_); }

private:
    const QString& input_;
    OutputLimit limit_;
    QString text_;
    qsizetype added_ = 0;
};

std::optional<QString> breakAroundText(const QString& text, const QString& needle, bool after, OutputLimit limit)
{
    PlainSearch search(needle);
    BreakWriter result(text, limit);
    qsizetype copied = 0;
    bool fits = true;
    search.forEachMatch(text, [&](PlainSearch::Match match) {
        const qsizetype cut = after ? match.end : match.start;
        result.append(QStringView(text).sliced(copied, cut - copied));
        copied = cut;
        fits = result.addBreak();
        return fits;
    });
    if (!fits)
        return std::nullopt;
    result.append(QStringView(text).sliced(copied));
    return result.take();
}

bool isLineBreak(QStringView character)
{
    if (character.size() != 1)
        return false;
    const char16_t c = character[0].unicode();
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::optional<QString> breakAfterEveryCharacter(const QString& text, OutputLimit limit)
{
    BreakWriter result(text, limit);
    GraphemeWalker walker(text);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        const QStringView character = QStringView(text).sliced(start, walker.next() - start);
        result.append(character);
        if (!isLineBreak(character) && !result.addBreak())
            return std::nullopt;
    }
    return result.take();
}

// The line feeds that breaking a line every `position` characters adds: one after each full run of
// them that more of the line follows.
qsizetype breaksInLine(QStringView line, qint64 position)
{
    const qsizetype characters = isClusterPerUnit(line) ? line.size() : graphemeCount(line);
    return characters > 0 ? qsizetype((characters - 1) / position) : 0;
}

// Writes line with a line feed after every `position` characters that more of it follows; where
// the output ends.
char16_t* writeBrokenLine(QStringView line, qint64 position, char16_t* out)
{
    const auto copy = [&out](QStringView part) { out = std::copy_n(part.utf16(), part.size(), out); };
    if (isClusterPerUnit(line)) {
        qsizetype start = 0;
        for (; line.size() - start > position; start += qsizetype(position)) {
            copy(line.sliced(start, qsizetype(position)));
            *out++ = u'\n';
        }
        copy(line.sliced(start));
        return out;
    }
    GraphemeWalker walker(line);
    qsizetype pieceStart = 0;
    qint64 characters = 0;
    while (!walker.atEnd()) {
        walker.next();
        if (++characters == position && !walker.atEnd()) {
            copy(line.sliced(pieceStart, walker.position() - pieceStart));
            *out++ = u'\n';
            pieceStart = walker.position();
            characters = 0;
        }
    }
    copy(line.sliced(pieceStart));
    return out;
}

// The lines broken every `position` characters, in pieces of lines on the run's threads: each
// piece counts the line feeds it adds, so that every piece is written straight to its place in
// the output. Nothing when the output would pass the limit. A released text, held by the caller
// alone, gives the memory of the lines each piece has written back as it goes, so that the text
// and the longer output are not held whole at once; the text is then lost.
std::optional<QString> breakAtMaxPosition(const QString& text, qint64 position, const RunContext& context,
                                          TextAfterReading after = TextAfterReading::kept)
{
    QThreadPool& pool = threadPool(context);
    const auto superseded = [&context] { return isSuperseded(context); };
    const std::vector<QStringView> pieces = linePiecesFor(text, pool);
    const auto count = qsizetype(pieces.size());
    // Where each piece starts in the output, after the line feed that ends the piece before.
    std::vector<qsizetype> offsets(pieces.size() + 1, 0);
    if (!runInParallel(pool, count, [&](qsizetype i) {
            qsizetype size = pieces[std::size_t(i)].size() + (i > 0 ? 1 : 0);
            forEachLine(pieces[std::size_t(i)], [&](QStringView line) { size += breaksInLine(line, position); });
            offsets[std::size_t(i) + 1] = size;
        }, superseded))
        return text; // a newer run drops this one's output
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    if (!context.outputLimit().fits(offsets.back()))
        return std::nullopt;
    QString result(offsets.back(), Qt::Uninitialized);
    adviseHugePages(result.data(), std::size_t(result.size()) * sizeof(QChar));
    char16_t* const out = reinterpret_cast<char16_t*>(result.data());
    const auto write = [&](qsizetype i) {
        char16_t* at = out + offsets[std::size_t(i)];
        if (i > 0)
            *at++ = u'\n';
        bool first = true;
        const QStringView piece = pieces[std::size_t(i)];
        PagesReleasedBehind reading = readingOf(piece, after);
        forEachLine(piece, [&](QStringView line) {
            if (!first)
                *at++ = u'\n';
            first = false;
            at = writeBrokenLine(line, position, at);
            reading.readTo(line.utf16() + line.size());
        });
        Q_ASSERT(at == out + offsets[std::size_t(i) + 1]);
    };
    if (!runInParallel(pool, count, write, writingStop(after, superseded)))
        return text;
    return result;
}

} // namespace

TextActionBreakLines::TextActionBreakLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionBreakLines::transform(const QString& text, const RunContext& context)
{
    const TextActionBreakLinesOptions current = options();
    std::optional<QString> result;
    switch (current.actionType) {
    case BreakLinesActionTypes::afterEveryWord:
        return breakAfterEveryWord(text);
    case BreakLinesActionTypes::afterEverySentence:
        return breakAfterEverySentence(text);
    case BreakLinesActionTypes::afterChar:
    case BreakLinesActionTypes::beforeChar:
        if (current.characterForBreak.isEmpty())
            return text;
        result = breakAroundText(text, current.characterForBreak, current.actionType == BreakLinesActionTypes::afterChar,
                                 context.outputLimit());
        break;
    case BreakLinesActionTypes::afterEveryChar:
        result = breakAfterEveryCharacter(text, context.outputLimit());
        break;
    case BreakLinesActionTypes::atMaxPosition:
        if (current.position <= 0) {
            qCDebug(lcEngine) << "Break Lines: a position of" << current.position << "leaves the lines unchanged";
            return text;
        }
        result = breakAtMaxPosition(text, current.position, context);
        break;
    }
    if (!result)
        return context.reachedLimit(StepLimit::output, text);
    return std::move(*result);
}

QString TextActionBreakLines::transformTaking(QString&& text, const RunContext& context)
{
    const TextActionBreakLinesOptions current = options();
    if (current.actionType != BreakLinesActionTypes::atMaxPosition || current.position <= 0 || !text.isDetached())
        return TextActionWithOptions::transformTaking(std::move(text), context);
    const QString input = std::move(text);
    std::optional<QString> result = breakAtMaxPosition(input, current.position, context, TextAfterReading::released);
    if (!result)
        return context.reachedLimit(StepLimit::output, input);
    return std::move(*result);
}

} // namespace quillery
