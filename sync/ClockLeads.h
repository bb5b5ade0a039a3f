#pragma once

#include "sync/SyncFiles.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace quillery {

// How far the other computers' clocks run ahead of this computer's, and what this computer's
// key-value file says of them and of its own clock.
//
// No lead is kept as it was measured: each reading of another clock (the wall clock its key-value
// file says, or the furthest stamp of its own in one of its files) is kept with the time it was
// read on a steady clock, which setting the date does not move, and weighed against this computer's
// wall clock as it reads when asked, the other clock taken to have run on as the steady one did. A
// clock set right here while it runs stops finding the others ahead at the next weighing, and one
// set wrong finds them so, without a new reading.
//
// Not thread-safe.
class ClockLeads {
public:
    // How long the wall clock that this computer's key-value file says stands (saidClockHolds()).
    static constexpr std::chrono::milliseconds kClockSaidFor{std::chrono::hours(1)};

    // Milliseconds: wallClock since 1970 as this computer's clock is set; steadyClock since any
    // point, on a clock nobody sets.
    ClockLeads(std::function<qint64()> wallClock, std::function<qint64()> steadyClock);

    // Read now: the key-value file of device (another computer) says its wall clock read clockMs
    // when it was written; none where it says no clock (a version before this one): its stamps
    // tell then.
    void readClock(const QString& device, std::optional<qint64> clockMs);
    // Read now: the furthest stamp, in milliseconds, that device (another computer) gave itself in
    // its file at path, of its records or its entries.
    void readStamps(const QString& path, const QString& device, qint64 furthestMs);

    // The other computers whose clocks are more than kToldClockLeadMs ahead of this one's now: by
    // the clock their key-value files say, else by their stamps. Each lead holds the reading that
    // showed it and how far ahead it stands now.
    [[nodiscard]] std::map<QString, ClockLead> aheadNow() const;

    struct Weighing {
        // The computers found ahead are not those found at the weighing before: this computer's
        // key-value file, which names them, is to be written again. Their leads alone do not count.
        bool changed = false;
        // Those found ahead now and not at the weighing before: to be told, once until they are
        // found so no longer.
        std::map<QString, ClockLead> newlyAhead;
    };
    // Weighs the leads now (aheadNow()); what it finds is what say() names from then on.
    Weighing weigh();

    struct Said {
        // The wall clock, within [0, kLatestStampMs].
        qint64 clockMs = 0;
        // The other computers found ahead at the last weighing.
        std::map<QString, ClockLead> clocksAhead;
    };
    // What this computer's key-value file says as it goes out now, kept as what the others read.
    Said say();
    // Whether the wall clock said last still stands: this clock was not set back since (beyond
    // kLargestObservedLeadMs) and it was said within kClockSaidFor, so that what the others read of
    // it is never further ahead than it is, nor far behind. False before the first say().
    [[nodiscard]] bool saidClockHolds() const;

    struct Finders {
        QStringList devices;
        // The furthest lead they find.
        qint64 aheadMs = 0;
    };
    // This computer's clock found more than kToldClockLeadMs ahead by the other computers whose
    // key-value files (notes, by device) say so, of this computer (self). A lead read of a clock
    // this one no longer has (it was set back since) is not counted: the other computer has not
    // yet read this one's clock again.
    [[nodiscard]] Finders findersOf(const QString& self, const std::map<QString, DeviceNote>& notes) const;

private:
    struct Reading {
        qint64 ms = 0;
        // The steady clock when it was read.
        qint64 readAt = 0;
    };
    [[nodiscard]] Reading readNow(qint64 ms) const { return {ms, steadyClock_()}; }
    [[nodiscard]] ClockLead leadNow(const Reading& reading) const;

    std::function<qint64()> wallClock_;
    std::function<qint64()> steadyClock_;
    // Per computer, the clock its key-value file says; per file of another computer's, that
    // computer and the furthest stamp of its own there.
    std::map<QString, Reading> clocks_;
    std::map<QString, std::pair<QString, Reading>> stamps_;
    // Found ahead at the last weighing.
    std::map<QString, ClockLead> ahead_;
    std::optional<qint64> saidClockMs_;
};

} // namespace quillery
