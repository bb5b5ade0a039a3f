#include "actions/lines/TextActionBreakLines.h"

#include "base/Logging.h"
#include "text/Graphemes.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"
#include "text/PlainSearch.h"
#include "text/WordWalk.h"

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

// Output that is the input with line feeds added; gives up before passing the output limit.
class BreakWriter {
public:
    explicit BreakWriter(const QString& input) : input_(input) { text_.reserve(input.size() + input.size() / 8); }

    void append(QStringView part) { text_ += part; }
    // False once the output would pass the limit.
    [[nodiscard]] bool addBreak()
    {
        if (!fitsOutputLimit(input_.size() + ++added_))
            return false;
        text_ += u'\n';
        return true;
    }
    QString take() { return std::move(text_); }

private:
    const QString& input_;
    QString text_;
    qsizetype added_ = 0;
};

std::optional<QString> breakAroundText(const QString& text, const QString& needle, bool after)
{
    PlainSearch search(needle);
    BreakWriter result(text);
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

std::optional<QString> breakAfterEveryCharacter(const QString& text)
{
    BreakWriter result(text);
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

std::optional<QString> breakAtMaxPosition(const QString& text, qint64 position)
{
    BreakWriter result(text);
    bool fits = true;
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (!fits)
            return;
        if (!first)
            result.append(u"\n");
        first = false;
        GraphemeWalker walker(line);
        qsizetype pieceStart = 0;
        qint64 characters = 0;
        while (!walker.atEnd()) {
            walker.next();
            if (++characters == position && !walker.atEnd()) {
                result.append(line.sliced(pieceStart, walker.position() - pieceStart));
                if (!(fits = result.addBreak()))
                    return;
                pieceStart = walker.position();
                characters = 0;
            }
        }
        result.append(line.sliced(pieceStart));
    });
    if (!fits)
        return std::nullopt;
    return result.take();
}

} // namespace

TextActionBreakLines::TextActionBreakLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionBreakLines::transform(const QString& text, const RunContext&)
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
        result = breakAroundText(text, current.characterForBreak, current.actionType == BreakLinesActionTypes::afterChar);
        break;
    case BreakLinesActionTypes::afterEveryChar:
        result = breakAfterEveryCharacter(text);
        break;
    case BreakLinesActionTypes::atMaxPosition:
        if (current.position <= 0) {
            qCDebug(lcEngine) << "Break Lines: a position of" << current.position << "leaves the lines unchanged";
            return text;
        }
        result = breakAtMaxPosition(text, current.position);
        break;
    }
    if (!result)
        return unchangedOverOutputLimit(text, "Break Lines");
    return std::move(*result);
}

} // namespace quillery
