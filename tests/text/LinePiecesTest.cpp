#include "base/ParallelWork.h"
#include "text/LinePieces.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>

using namespace quillery;
using namespace Qt::StringLiterals;

// Pieces are cut at line feeds, which they leave out, so joining them gives the text back; work on
// the pieces in parallel comes back in their order.
TEST(LinePieces, CutAtLineFeedsAndJoinBackInOrder)
{
    QThreadPool pool;
    pool.setMaxThreadCount(5);
    setParallelPieceThreshold(4);
    const QString texts[] = {u""_s, u"\n"_s, u"one long line without a break"_s, u"a\nb\nc\nd\ne\nf\ng\nh\ni\nj"_s,
                             u"\n\n\n\n\n\n\n\nx"_s, u"ab\r\ncd\r\nef\r\ngh\r\nij\r\n"_s, u"é😀\néé\n😀😀😀\n\nlast"_s};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const std::vector<QStringView> pieces = linePiecesFor(text, pool);
        QString joined;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            joined += (i > 0 ? u"\n"_s : QString()) + pieces[i].toString();
        EXPECT_EQ(joined, text);
        const auto reversedLines = [](QStringView lines) {
            QString out = lines.toString();
            std::reverse(out.begin(), out.end()); // a piece's lines reversed, in reverse order
            return out;
        };
        const std::optional<QString> mapped = mappedInParallel(text, pool, reversedLines, {});
        if (pieces.size() < 2) {
            EXPECT_FALSE(mapped);
            continue;
        }
        QString expected;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            expected += (i > 0 ? u"\n"_s : QString()) + reversedLines(pieces[i]);
        EXPECT_EQ(mapped, expected);
        EXPECT_EQ(mappedInParallel(text, pool, reversedLines, [] { return true; }), text); // stopped
    }
    setParallelPieceThreshold(0);
}
