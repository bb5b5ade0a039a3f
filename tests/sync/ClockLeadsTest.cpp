#include "sync/ClockLeads.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace quillery;

namespace {

const QString kSelf = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
const QString kRight = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
const QString kAhead = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000C");
// A computer of a version that says no clock: its stamps tell.
const QString kOlder = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000D");
constexpr qint64 kNowMs = 1'800'000'000'000;
constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kDayMs = 24 * kHourMs;

// This computer's wall clock, which its user sets, and its steady clock, which only time moves.
struct Clocks {
    void pass(qint64 ms)
    {
        wall += ms;
        steady += ms;
    }

    qint64 wall = kNowMs;
    qint64 steady = 5000;
    ClockLeads leads{[this] { return wall; }, [this] { return steady; }};
};

std::map<QString, qint64> leadsIn(const std::map<QString, ClockLead>& found)
{
    std::map<QString, qint64> leads;
    for (const auto& [device, lead] : found)
        leads[device] = lead.aheadMs;
    return leads;
}

} // namespace

// The others are read once; this computer's clock is then set wrong and right while it runs, and
// each weighing finds them as this clock reads then.
TEST(ClockLeads, EachWeighingJudgesTheReadingsAgainstThisClockAsItIsThen)
{
    Clocks clocks;
    clocks.leads.readClock(kRight, kNowMs);
    // Stamped while its clock ran ahead, which says it is right now.
    clocks.leads.readStamps(QStringLiteral("workflows/B/0.json"), kRight, kNowMs + 3 * kDayMs);
    clocks.leads.readClock(kAhead, kNowMs + 2 * kDayMs);
    clocks.leads.readClock(kOlder, std::nullopt);
    clocks.leads.readStamps(QStringLiteral("kv/D.json"), kOlder, kNowMs + 30 * kHourMs);
    const struct {
        const char* what;
        std::function<void(Clocks&)> change;
        std::map<QString, qint64> ahead;
        std::set<QString> newlyTold;
        // Whether the key-value file, which names them, is to be written again.
        bool fileChanged;
    } steps[] = {
        {"as read", [](Clocks&) {}, {{kAhead, 2 * kDayMs}, {kOlder, 30 * kHourMs}}, {kAhead, kOlder}, true},
        {"an hour later on both clocks",
         [](Clocks& c) { c.pass(kHourMs); },
         {{kAhead, 2 * kDayMs}, {kOlder, 30 * kHourMs}},
         {},
         false},
        {"this clock set two days ahead", [](Clocks& c) { c.wall += 2 * kDayMs; }, {}, {}, true},
        {"this clock set right again",
         [](Clocks& c) { c.wall -= 2 * kDayMs; },
         {{kAhead, 2 * kDayMs}, {kOlder, 30 * kHourMs}},
         {kAhead, kOlder},
         true},
        {"this clock set two days behind",
         [](Clocks& c) { c.wall -= 2 * kDayMs; },
         {{kRight, 2 * kDayMs}, {kAhead, 4 * kDayMs}, {kOlder, 78 * kHourMs}},
         {kRight},
         true},
        {"the clock ahead read again once set right",
         [](Clocks& c) { c.leads.readClock(kAhead, c.wall + 2 * kDayMs); },
         {{kRight, 2 * kDayMs}, {kAhead, 2 * kDayMs}, {kOlder, 78 * kHourMs}},
         {},
         false},
    };
    for (const auto& step : steps) {
        step.change(clocks);
        EXPECT_EQ(leadsIn(clocks.leads.aheadNow()), step.ahead) << step.what;
        const ClockLeads::Weighing weighing = clocks.leads.weigh();
        std::set<QString> told;
        for (const auto& [device, lead] : weighing.newlyAhead)
            told.insert(device);
        EXPECT_EQ(told, step.newlyTold) << step.what;
        EXPECT_EQ(weighing.changed, step.fileChanged) << step.what;
        // What this computer's key-value file says from then on.
        const ClockLeads::Said said = clocks.leads.say();
        EXPECT_EQ(said.clockMs, clocks.wall) << step.what;
        EXPECT_EQ(leadsIn(said.clocksAhead), step.ahead) << step.what;
    }
}

// The clock this computer's key-value file says stands an hour, and not once it is set back; a
// computer that found it ahead counts until it reads it again, unless it is set back since.
TEST(ClockLeads, WhatTheOthersReadOfThisClockStandsWhileTrue)
{
    Clocks clocks;
    EXPECT_FALSE(clocks.leads.saidClockHolds());
    (void)clocks.leads.say();
    clocks.pass(ClockLeads::kClockSaidFor.count());
    EXPECT_TRUE(clocks.leads.saidClockHolds());
    clocks.pass(1);
    EXPECT_FALSE(clocks.leads.saidClockHolds());
    (void)clocks.leads.say();
    clocks.wall -= kLargestObservedLeadMs + 1;
    EXPECT_FALSE(clocks.leads.saidClockHolds());

    clocks.wall = kNowMs;
    std::map<QString, DeviceNote> notes;
    notes[kRight].clocksAhead[kSelf] = {kNowMs, 2 * kDayMs};
    // A version before this one said it as the files it refused.
    notes[kOlder].refusedAhead[kSelf] = {kNowMs + 60'000, 3 * kDayMs};
    notes[kAhead].clocksAhead[kRight] = {kNowMs, 2 * kDayMs};
    ClockLeads::Finders finders = clocks.leads.findersOf(kSelf, notes);
    EXPECT_EQ(finders.devices, (QStringList{kRight, kOlder}));
    EXPECT_EQ(finders.aheadMs, 3 * kDayMs);
    clocks.wall -= 2 * kDayMs;
    finders = clocks.leads.findersOf(kSelf, notes);
    EXPECT_TRUE(finders.devices.isEmpty()) << finders.devices.join(u' ').toStdString();
}
