/*
 * Tests how AppManager starts up. Each test writes settings into the fixture's standard and group
 * stores, starts a manager over services(), and checks the restored preferences, the keys written
 * back and the review requests. Nothing runs on its own: delayed work fires only when the test
 * advances the fixture's scheduler, and reviews->requests counts the reviews actually asked for.
 * Stores must be filled before startUp, because startUp reads them once.
 */
#include "AppTestSupport.h"

#include "app/AppStoreReview.h"

#include <QTimeZone>

#include <limits>

using namespace quillery;
using namespace quillery::test;
using namespace std::chrono_literals;

namespace {

// The AppTest fixture plus a fixed clock instant and helpers for making a first, second or later
// start.
class StartUp : public AppTest {
protected:
    // The instant the tests run at (see TestMain.cpp).
    static QDateTime now() { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()); }

    // A start of the app on the current settings: a fresh state, started up.
    std::unique_ptr<AppManager> start()
    {
        // Each call builds a new manager over the same services, so settings written by one start
        // are read by the next. The review test makes its third start this way.
        auto started = std::make_unique<AppManager>(services());
        started->startUp();
        return started;
    }

    // A second start: a workflow list is stored and the app was started once before.
    void storeEarlierStart(qint64 launchCount = 1)
    {
        // Together these keys mark the app as started before. startUp increments launchCount, so
        // the default of 1 makes this the second start, with a count of 2.
        group->setValue(QStringLiteral("SavedWorkFlows"), ValueList{});
        group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
        standard->setValue(QStringLiteral("AutoLoadClipboard"), false);
        standard->setValue(QStringLiteral("launchCount"), launchCount);
    }
};

} // namespace

TEST_F(StartUp, FirstStartStoresTheSwitchesAndSeedsTheList)
{
    // The welcome switch is set on, yet the intro screen below stays closed: on a first start the
    // switch alone does not open it.
    standard->setValue(QStringLiteral("showWelcomeScreen_v2_1"), true);
    const auto started = start();

    EXPECT_FALSE(started->preferences().autoLoadClipboard());
    EXPECT_TRUE(started->preferences().liveResults());
    EXPECT_TRUE(started->preferences().rememberSelection());
    EXPECT_EQ(standard->value(QStringLiteral("AutoLoadClipboard")), Value(false));
    EXPECT_EQ(standard->value(QStringLiteral("LiveResults")), Value(true));
    EXPECT_EQ(standard->value(QStringLiteral("RememberSelection")), Value(true));
    EXPECT_EQ(standard->value(QStringLiteral("iCloudSyncEnabled")), Value(false));
    EXPECT_EQ(standard->integerValue(QStringLiteral("launchCount")), 1);
    EXPECT_FALSE(started->viewState().openIntroScreen());
    EXPECT_EQ(started->preferences().fontSize(), 16);
    EXPECT_FALSE(started->library().workflowsSeqArray().empty());
    // One action sequence is seeded per text action type.
    EXPECT_EQ(started->library().actionsSeqArray().size(), std::size_t(kTextActionTypeCount));
    EXPECT_EQ(started->activeSeqType(), SeqType::action);
    EXPECT_FALSE(started->activeActionsSeq());

    // The first start is odd: no review check.
    UsageDefaults::setNumberOfUsages(*standard, 5);
    // Ten seconds is well past the two-second delay before a review check, so any scheduled check
    // would have run by now.
    scheduler->advance(10s);
    EXPECT_FALSE(standard->contains(QStringLiteral("lastReviewRequestedAt")));
    EXPECT_EQ(reviews->requests, 0);
}

TEST_F(StartUp, StoredSettingsAreRestored)
{
    storeEarlierStart();
    // Each stored value differs from its first-start default, so a restored value cannot be
    // mistaken for a default.
    standard->setValue(QStringLiteral("LiveResults"), false);
    standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
    standard->setValue(QStringLiteral("SavedInputString"), QStringLiteral("kept\n"));
    const auto started = start();
    EXPECT_FALSE(started->preferences().liveResults());
    EXPECT_FALSE(started->preferences().rememberSelection()); // absent and no first start: false
    EXPECT_EQ(standard->value(QStringLiteral("RememberSelection")), Value(false));
    EXPECT_TRUE(started->preferences().iCloudSyncEnabled());
    EXPECT_EQ(started->runs().inputString(), QStringLiteral("kept\n"));
    EXPECT_EQ(standard->integerValue(QStringLiteral("launchCount")), 2);

    // A stored empty input is restored as such: its handler runs and keeps it saved.
    standard->setValue(QStringLiteral("SavedInputString"), QString());
    // The manager is built by hand rather than through start() so the signal can be connected
    // before startUp runs.
    auto again = std::make_unique<AppManager>(services());
    int inputChanges = 0;
    QObject::connect(&again->runs(), &RunController::inputStringChanged, [&] { ++inputChanges; });
    again->startUp();
    EXPECT_EQ(inputChanges, 1);
    EXPECT_EQ(again->runs().inputString(), QString());
    EXPECT_EQ(standard->stringValue(QStringLiteral("SavedInputString")), QString());
}

TEST_F(StartUp, FontSizeOnlyFromAPositiveNumber)
{
    storeEarlierStart();
    // Only a positive integer is kept, here 20. A missing, zero, negative, text or very large
    // value gives the default of 16.
    const std::pair<std::optional<Value>, int> cases[] = {
        {std::nullopt, 16},   {Value(qint64(0)), 16},          {Value(qint64(-4)), 16},
        {Value(qint64(20)), 20}, {Value(QStringLiteral("20")), 16}, {Value(qint64(1) << 40), 16},
        {Value(std::numeric_limits<qint64>::max()), 16},
    };
    for (const auto& [stored, expected] : cases) {
        // Removing the key makes the absent case real even after an earlier case stored a value.
        if (stored)
            standard->setValue(QStringLiteral("fontSize"), *stored);
        else
            standard->removeValue(QStringLiteral("fontSize"));
        EXPECT_EQ(start()->preferences().fontSize(), expected);
    }
}

// The start reconciles the case-word list canonically: the same words stored here composed and in
// the cloud decomposed are one list, and neither copy is rewritten.
TEST_F(StartUp, ACaseWordListInAnotherNormalFormIsTheSameList)
{
    // Composed form writes é as one code point; decomposed form writes e followed by a combining
    // acute accent.
    const QString composed = QStringLiteral("Caf\u00e9, NASA");
    const QString decomposed = QStringLiteral("Cafe\u0301, NASA");
    group->setValue(QStringLiteral("CustomCaseWords_List"), composed);
    manager.setICloud_CustomCaseWords_List(decomposed);
    int writes = 0;
    QObject::connect(&manager.preferences(), &Preferences::customCaseWordsListChanged, [&] { ++writes; });
    QObject::connect(&manager.cloudStorage(), &CloudStorageSync::statusChanged, [&] { ++writes; });
    manager.startUp();
    // No change signal and no cloud status signal fires, so neither copy was written.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(group->stringValue(QStringLiteral("CustomCaseWords_List")), composed);
    EXPECT_EQ(manager.iCloud_CustomCaseWords_List(), decomposed);
}

TEST_F(StartUp, WelcomePageOpensOnlyAfterTheFirstStart)
{
    struct Case {
        std::optional<qint64> launchCount;
        Value showWelcome;
        bool opens;
    };
    // A text under the key is no Boolean: false.
    const Case cases[] = {{std::nullopt, Value(true), false},
                          {qint64(1), Value(true), true},
                          {qint64(7), Value(false), false},
                          {qint64(1), Value(QStringLiteral("true")), false}};
    for (const Case& c : cases) {
        // Removing launchCount first stops an earlier case's count from leaking into the absent
        // case. A stored count of 1 means this start is the second, which is the only start that
        // opens the page here.
        standard->removeValue(QStringLiteral("launchCount"));
        if (c.launchCount)
            standard->setValue(QStringLiteral("launchCount"), *c.launchCount);
        standard->setValue(QStringLiteral("showWelcomeScreen_v2_1"), c.showWelcome);
        EXPECT_EQ(start()->viewState().openIntroScreen(), c.opens) << c.launchCount.value_or(-1);
    }
}

TEST_F(StartUp, SecondStartAsksForAReviewAfterTwoSeconds)
{
    // A launch count of 1 makes this the second start. Two usages are the fewest that allow a
    // review, as the "one usage" case shows.
    storeEarlierStart(1);
    UsageDefaults::setNumberOfUsages(*standard, 2);
    const auto started = start();
    EXPECT_EQ(standard->integerValue(QStringLiteral("launchCount")), 2);

    // At 1999 ms nothing is written. At 2000 ms the request time is stored, but the review itself
    // arrives one second later.
    scheduler->advance(1999ms);
    EXPECT_FALSE(standard->contains(QStringLiteral("lastReviewRequestedAt")));
    scheduler->advance(1ms);
    EXPECT_EQ(standard->integerValue(QStringLiteral("lastReviewRequestedAt")), now().toSecsSinceEpoch());
    EXPECT_EQ(reviews->requests, 0);
    scheduler->advance(1s);
    EXPECT_EQ(reviews->requests, 1);

    // The third start is odd again.
    const auto third = start();
    // The third start gives an odd launch count of 3, so no review is scheduled.
    scheduler->advance(10s);
    EXPECT_EQ(reviews->requests, 1);
}

TEST_F(StartUp, ReviewIsAskedForAtMostMonthlyAndFromTheSecondUsage)
{
    // Exactly one month before now(). A request at this instant blocks a new one, and one a second
    // earlier does not, so more than a month must have passed.
    const qint64 monthAgo = QDateTime(QDate(2025, 12, 2), QTime(3, 4, 5), QTimeZone::utc()).toSecsSinceEpoch();
    struct Case {
        const char* what;
        qint64 usages;
        std::optional<qint64> lastRequest;
        qint64 launchCount;
        std::optional<qint64> lastRequestLaunchCount;
        bool asks;
    };
    // 25 − 5 = 20 starts since the last request is not enough, while 26 − 5 = 21 is. The largest
    // stored date or launch count gives no request.
    const Case cases[] = {
        {"never asked", 2, std::nullopt, 2, std::nullopt, true},
        {"one usage", 1, std::nullopt, 2, std::nullopt, false},
        {"exactly a month ago", 2, monthAgo, 2, std::nullopt, false},
        {"a month and a second ago", 2, monthAgo - 1, 2, std::nullopt, true},
        {"beyond every date", 2, std::numeric_limits<qint64>::max(), 2, std::nullopt, false},
        {"20 starts since the last request", 2, std::nullopt, 25, 5, false},
        {"21 starts since the last request", 2, std::nullopt, 26, 5, true},
        {"largest launch count of a request", 2, std::nullopt, 26, std::numeric_limits<qint64>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both request keys are cleared each round so a case does not inherit the previous case's
        // request.
        standard->removeValue(QStringLiteral("lastReviewRequestedAt"));
        standard->removeValue(QStringLiteral("lastRequestReviewLaunchCount"));
        UsageDefaults::setNumberOfUsages(*standard, c.usages);
        if (c.lastRequest)
            standard->setValue(QStringLiteral("lastReviewRequestedAt"), *c.lastRequest);
        if (c.lastRequestLaunchCount)
            standard->setValue(QStringLiteral("lastRequestReviewLaunchCount"), *c.lastRequestLaunchCount);
        standard->setValue(QStringLiteral("launchCount"), c.launchCount);
        const int before = reviews->requests;

        // Called directly, without startUp, so there is no two-second delay: one second later the
        // review has been asked for.
        manager.requestReviewIfNeeded();
        scheduler->advance(1s);
        EXPECT_EQ(reviews->requests - before, c.asks ? 1 : 0);
        // The request time is written only when a review is asked for; otherwise any stored time
        // is left unchanged.
        EXPECT_EQ(standard->value(QStringLiteral("lastReviewRequestedAt")),
                  c.asks ? std::optional<Value>(now().toSecsSinceEpoch())
                         : c.lastRequest ? std::optional<Value>(*c.lastRequest) : std::nullopt);
    }
}

TEST_F(StartUp, CountersAtTheLargestNumberStayThere)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // A launch count already at the largest value stays there after a start.
    storeEarlierStart(largest);
    start();
    EXPECT_EQ(standard->integerValue(QStringLiteral("launchCount")), largest);

    // With no stored usage count, configureAtLaunch returns true and records one usage.
    EXPECT_TRUE(AppDelegate::configureAtLaunch(*standard));
    EXPECT_EQ(UsageDefaults::numberOfUsages(*standard), 1);
    // A usage count at the largest value is not incremented further.
    UsageDefaults::setNumberOfUsages(*standard, largest);
    AppDelegate::configureAtLaunch(*standard);
    EXPECT_EQ(UsageDefaults::numberOfUsages(*standard), largest);
}
