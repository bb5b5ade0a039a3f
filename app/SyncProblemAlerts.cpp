/*
 * Turns each problem the sync session reports into a one-button alert and hands it to the
 * presenter. The constructor connects the session's problemFound signal to a handler that builds
 * the alert with alertFor and presents it. alertFor is static and reads no state, so it can be
 * called on its own. Two helpers split a clock-problem detail into who and how far ahead, then put
 * the lead into rounded words.
 */
#include "app/SyncProblemAlerts.h"

#include "sync/SyncFiles.h"

#include <algorithm>
#include <utility>

namespace quillery {

namespace {

// How far ahead a clock is, in words: only a lead of more than a day is told.
QString leadInWords(qint64 ms)
{
    constexpr qint64 hour = qint64(3600) * 1000;
    constexpr qint64 day = 24 * hour;
    constexpr qint64 year = 365 * day;
    // A lead of 350 days or more is told in whole years, rounded to the nearest: 350 days gives
    // (350 + 182.5) / 365 = 1, about a year, and 1.5 years gives 2.
    if (ms >= year - 15 * day) {
        const qint64 years = std::max<qint64>(1, (ms + year / 2) / year);
        return years == 1 ? QStringLiteral("about a year") : QStringLiteral("about %1 years").arg(years);
    }
    // From one day to just under 350, days are rounded to the nearest: 2.5 days gives 3, about 3
    // days.
    if (ms >= day) {
        const qint64 days = (ms + day / 2) / day;
        return days == 1 ? QStringLiteral("about a day") : QStringLiteral("about %1 days").arg(days);
    }
    // Under a day, hours are rounded to the nearest with a floor of one: 20 minutes gives (20 +
    // 30) / 60 = 0, told as about an hour.
    const qint64 hours = std::max<qint64>(1, (ms + hour / 2) / hour);
    return hours == 1 ? QStringLiteral("about an hour") : QStringLiteral("about %1 hours").arg(hours);
}

// The two parts of a detail that holds who, then a line break and how far ahead in milliseconds.
std::pair<QString, QString> whoAndLead(const QString& detail)
{
    // Splitting at the last line break lets the who part hold line breaks of its own. With no
    // break, left(-1) keeps the whole detail and the number parses as 0, about an hour. Example:
    // Desk, a break, then 172800000 gives Desk and about 2 days.
    const qsizetype line = detail.lastIndexOf(u'\n');
    return {detail.left(line), leadInWords(detail.mid(line + 1).toLongLong())};
}

} // namespace

SyncProblemAlerts::SyncProblemAlerts(SyncSession& session, std::shared_ptr<AlertPresenter> presenter, QObject* parent)
    : QObject(parent), presenter_(std::move(presenter))
{
    // With this as the receiver context, the connection ends when this object is destroyed; with
    // no presenter the problem is dropped.
    connect(&session, &SyncSession::problemFound, this, [this](SyncProblem problem, const QString& detail) {
        if (presenter_)
            presenter_->present(alertFor(problem, detail));
    });
}

Alert SyncProblemAlerts::alertFor(SyncProblem problem, const QString& detail)
{
    QString message;
    switch (problem) {
    case SyncProblem::folderMissing:
        message = QStringLiteral("The sync folder %1 cannot be found. Your workflows stay on this computer and "
                                 "sync again once the folder is back.")
                      .arg(detail);
        break;
    case SyncProblem::folderUnwritable:
        message = QStringLiteral("Quillery cannot write to the sync folder (%1). Your changes stay on this computer "
                                 "and are sent as soon as the folder can be written.")
                      .arg(detail);
        break;
    case SyncProblem::databaseSetAside:
        message = QStringLiteral("The sync database on this computer was damaged. It was set aside as %1 and is "
                                 "rebuilt from the sync folder and your workflows.")
                      .arg(detail);
        break;
    case SyncProblem::pulledWorkflowsDoNotFit:
        message = QStringLiteral("Workflows from the sync folder do not fit in this computer's settings file. They "
                                 "stay in the sync folder and come here once there is room: delete workflows you no "
                                 "longer need.");
        break;
    case SyncProblem::editsKeptAsCopies:
        message = QStringLiteral("Workflows you changed on this computer were changed later on another computer, "
                                 "or deleted there. Your changes are kept as copies:\n%1")
                      .arg(detail);
        break;
    case SyncProblem::peerClockAhead: {
        // The multi-argument arg fills both %1 markers with the computer name in one pass, so a
        // percent sign in the name is not read as a marker.
        const auto [computer, lead] = whoAndLead(detail);
        message = QStringLiteral("The clock of \u201C%1\u201D is %2 ahead of this computer's clock. Until it is right, a "
                                 "workflow changed on both keeps %1's change and the other as a copy.")
                      .arg(computer, lead);
        break;
    }
    case SyncProblem::clockAhead: {
        const auto [computers, lead] = whoAndLead(detail);
        // Here %1 is the lead and %2 the computers, the reverse of the peer message.
        message = QStringLiteral("This computer's clock is %1 ahead of the clock of %2: check its date and time.")
                      .arg(lead, computers);
        break;
    }
    case SyncProblem::workflowTooLarge:
        message = QStringLiteral("The workflow \u201C%1\u201D is larger than %2 MiB, the most sync can carry. It stays "
                                 "on this computer: your other computers do not get it.")
                      .arg(detail, QString::number(kLargestRecordText >> 20));
        break;
    }
    return {QStringLiteral("Sync Problem"),
            message,
            std::nullopt,
            {{QStringLiteral("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
}

} // namespace quillery
