/*
 * Tests runInParallel on a QThreadPool and the Base64 helpers that can split their work across
 * one. runInParallel must run each index once, stop taking indexes when its predicate says so, and
 * rethrow a task's exception to the caller. base64OfUtf8 and decodeBase64Strictly must give the
 * same results with and without a pool. The piece threshold is process-wide, so the tests that
 * lower it set it back to zero at their end.
 */
#include "base/Base64.h"
#include "base/ParallelWork.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <future>
#include <iterator>
#include <stdexcept>
#include <vector>

using namespace quillery;

TEST(ParallelWork, RunsEveryIndexOnceEvenWhenThePoolIsBusy)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::promise<void> release;
    // The pool's one thread is held until release is set, yet all 100 indexes still run once each,
    // so runInParallel does not need a free pool thread to finish.
    pool.start([done = release.get_future().share()] { done.wait(); }); // the only thread is taken
    std::vector<std::atomic<int>> runs(100);
    EXPECT_TRUE(runInParallel(pool, 100, [&](qsizetype i) { ++runs[i]; }));
    for (const std::atomic<int>& count : runs)
        EXPECT_EQ(count.load(), 1);
    // Release is set only after the checks. The pool's destructor waits for its tasks, so leaving
    // this out would hang the test.
    release.set_value();

    pool.setMaxThreadCount(8);
    std::vector<std::atomic<int>> again(1000);
    EXPECT_TRUE(runInParallel(pool, 1000, [&](qsizetype i) { ++again[i]; }));
    for (const std::atomic<int>& count : again)
        EXPECT_EQ(count.load(), 1);
}

TEST(ParallelWork, StopsTakingIndexesOnceToldAndRethrowsAFailure)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<int> ran = 0;
    // The predicate turns true after ten runs, and runInParallel then returns false. Indexes
    // already taken may still finish, so the test only requires that fewer than all 1000 ran.
    EXPECT_FALSE(runInParallel(pool, 1000, [&](qsizetype) { ++ran; }, [&] { return ran.load() >= 10; }));
    EXPECT_LT(ran.load(), 1000);

    std::atomic<int> finished = 0;
    // Index 7 throws, and the call rethrows that exception here in the test's thread.
    EXPECT_THROW(runInParallel(pool, 50, [&](qsizetype i) {
        if (i == 7)
            throw std::runtime_error("no memory");
        ++finished;
    }), std::runtime_error);
    EXPECT_LT(finished.load(), 50);
}

// Base64 whole and cut into pieces for threads is Qt's Base64 of the UTF-8 bytes, whatever the
// pieces' UTF-8 lengths leave over at the cuts (1-, 2-, 3- and 4-byte characters) and wherever an
// ASCII run starts within a group; a lone surrogate anywhere makes the text unencodable.
TEST(ParallelWork, Base64InPiecesIsBase64OfTheWhole)
{
    QThreadPool pool;
    pool.setMaxThreadCount(7);
    setParallelPieceThreshold(5);
    const char16_t* const pieces[] = {u"a", u"é", u"€", u"😀", u"\n", u"xyz", u"lorem ipsum dolor sit"};
    unsigned state = 12345;
    for (int round = 0; round < 200; ++round) {
        QString text;
        for (int i = 0, n = round * 3; i < n; ++i) {
            // A linear congruential step keeps the texts the same from run to run. From 12345 the
            // first state is 87628868, its bits from 16 up give 1337, and 1337 % 7 picks "a".
            // Round 0 builds the empty text.
            state = state * 1664525u + 1013904223u;
            text += QStringView(pieces[(state >> 16) % std::size(pieces)]);
        }
        const QString expected = QString::fromLatin1(text.toUtf8().toBase64());
        ASSERT_EQ(base64OfUtf8(text, OutputLimit::none()).text, expected) << text.toStdString();
        ASSERT_EQ(base64OfUtf8(text, OutputLimit::none(), &pool).text, expected) << text.toStdString();
        ASSERT_EQ(decodeBase64Strictly(QStringView(expected), &pool), decodeBase64Strictly(QStringView(expected)));
        if (expected.size() > 8) {
            QString broken = expected;
            // A '-' is outside the standard Base64 alphabet, so the strict decode must refuse the
            // text.
            broken[expected.size() / 3] = u'-';
            ASSERT_FALSE(decodeBase64Strictly(QStringView(broken), &pool));
        }
        if (!text.isEmpty()) {
            QString lone = text;
            lone.insert(qsizetype(state % text.size()), QChar(state % 2 ? 0xD800 : 0xDC00));
            if (!lone.isValidUtf16()) {
                ASSERT_FALSE(base64OfUtf8(lone, OutputLimit::none()).text) << lone.toStdString();
                ASSERT_FALSE(base64OfUtf8(lone, OutputLimit::none(), &pool).text) << lone.toStdString();
            }
        }
    }
    setParallelPieceThreshold(0);
}

TEST(ParallelWork, Base64LongerThanAllowedIsNotWritten)
{
    QThreadPool pool;
    setParallelPieceThreshold(5);
    const QString text = QStringLiteral("abcdé").repeated(30); // 180 bytes, 240 characters of Base64
    // A null pool takes the unthreaded path, so both paths are held to the same limit.
    for (QThreadPool* threads : {static_cast<QThreadPool*>(nullptr), &pool}) {
        const LimitedText<QString> exact = base64OfUtf8(text, OutputLimit(240), threads);
        EXPECT_EQ(exact.text->size(), 240);
        EXPECT_FALSE(exact.passedLimit);
        const LimitedText<QString> over = base64OfUtf8(text, OutputLimit(239), threads);
        EXPECT_FALSE(over.text);
        EXPECT_TRUE(over.passedLimit);
        const LimitedText<QString> lone = base64OfUtf8(text + QChar(0xD800), OutputLimit(1000), threads);
        EXPECT_FALSE(lone.text);
        EXPECT_FALSE(lone.passedLimit);
    }
    setParallelPieceThreshold(0);
}
