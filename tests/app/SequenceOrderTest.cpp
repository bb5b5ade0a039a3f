#include "app/SequenceOrder.h"

#include <gtest/gtest.h>

using namespace quillery;

namespace {

// A sequence per "id" or "id*" (a favourite); the name tells sequences with one id apart.
SequenceList sequences(const QStringList& specs, const QString& tag)
{
    SequenceList list;
    for (const QString& spec : specs) {
        auto sequence = std::make_shared<TextActionSeq>(tag + QString::number(list.size()));
        sequence->setId(spec.chopped(spec.endsWith(u'*') ? 1 : 0));
        sequence->setIsFavorite(spec.endsWith(u'*'));
        list.push_back(std::move(sequence));
    }
    return list;
}

// Names and favourite marks, in list order.
QStringList described(const SequenceList& list)
{
    QStringList result;
    for (const TextActionSeqPtr& sequence : list)
        result.append(sequence->name() + (sequence->isFavorite() ? QStringLiteral("*") : QString()));
    return result;
}

} // namespace

// The one-pass append must give what appending one by one and moving each favourite gives.
TEST(SequenceOrder, AppendingMovesFavouritesAsOneByOne)
{
    const struct {
        QStringList existing;
        QStringList added;
    } cases[] = {
        {{}, {}},
        {{"a", "b"}, {"c", "d"}},
        {{"a", "b"}, {"c*", "d", "e*"}},
        // A favourite moves the first sequence with its id, an existing one or an earlier added one.
        {{"a", "b", "c"}, {"b*", "x", "x*", "a*"}},
        // Moved again: back to the front.
        {{"a", "b"}, {"a*", "b*", "a*", "c"}},
        {{"a*", "b*"}, {"b*", "b*", "b*"}},
        {{}, {"a*", "a*", "b", "b*", "a"}},
    };
    for (const auto& [existing, added] : cases) {
        SCOPED_TRACE(qPrintable(existing.join(u',') + u'|' + added.join(u',')));
        SequenceList expected = sequences(existing, QStringLiteral("e"));
        for (const TextActionSeqPtr& sequence : sequences(added, QStringLiteral("n"))) {
            expected.push_back(sequence);
            if (sequence->isFavorite()) {
                ASSERT_TRUE(moveFavoriteToFront(expected, sequence->id()));
            }
        }
        SequenceList actual = sequences(existing, QStringLiteral("e"));
        appendMovingFavoritesToFront(actual, sequences(added, QStringLiteral("n")));
        EXPECT_EQ(described(actual), described(expected));
    }
}
