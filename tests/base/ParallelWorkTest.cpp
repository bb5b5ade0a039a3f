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
    pool.start([done = release.get_future().share()] { done.wait(); }); // the only thread is taken
    std::vector<std::atomic<int>> runs(100);
    EXPECT_TRUE(runInParallel(pool, 100, [&](qsizetype i) { ++runs[i]; }));
    for (const std::atomic<int>& count : runs)
        EXPECT_EQ(count.load(), 1);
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
    EXPECT_FALSE(runInParallel(pool, 1000, [&](qsizetype) { ++ran; }, [&] { return ran.load() >= 10; }));
    EXPECT_LT(ran.load(), 1000);

    std::atomic<int> finished = 0;
    EXPECT_THROW(runInParallel(pool, 50, [&](qsizetype i) {
        if (i == 7)
            throw std::runtime_error("no memory");
        ++finished;
    }), std::runtime_error);
    EXPECT_LT(finished.load(), 50);
}

// Base64 cut into pieces for threads gives what the whole text gives, whatever the pieces' UTF-8
// lengths leave over at the cuts (1-, 2-, 3- and 4-byte characters).
TEST(ParallelWork, Base64InPiecesIsBase64OfTheWhole)
{
    QThreadPool pool;
    pool.setMaxThreadCount(7);
    setParallelPieceThreshold(5);
    const char16_t* const pieces[] = {u"a", u"é", u"€", u"😀", u"\n", u"xyz"};
    unsigned state = 12345;
    for (int round = 0; round < 200; ++round) {
        QString text;
        for (int i = 0, n = round * 3; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            text += QStringView(pieces[(state >> 16) % std::size(pieces)]);
        }
        const qsizetype length = utf8Length(text).value();
        const QString whole = base64OfUtf8(text, length);
        ASSERT_EQ(base64OfUtf8(text, length, &pool), whole) << text.toStdString();
        ASSERT_EQ(decodeBase64Strictly(QStringView(whole), &pool), decodeBase64Strictly(QStringView(whole)));
        if (whole.size() > 8) {
            QString broken = whole;
            broken[whole.size() / 3] = u'-';
            ASSERT_FALSE(decodeBase64Strictly(QStringView(broken), &pool));
        }
    }
    setParallelPieceThreshold(0);
}
