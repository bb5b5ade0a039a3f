#include "app/SyncProblemAlerts.h"

namespace quillery {

SyncProblemAlerts::SyncProblemAlerts(SyncSession& session, std::shared_ptr<AlertPresenter> presenter, QObject* parent)
    : QObject(parent), presenter_(std::move(presenter))
{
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
                                 "sync again once the folder is back.");
        break;
    case SyncProblem::folderUnwritable:
        message = QStringLiteral("Quillery cannot write to the sync folder (%1). Your changes stay on this computer "
                                 "and are sent as soon as the folder can be written.");
        break;
    case SyncProblem::databaseSetAside:
        message = QStringLiteral("The sync database on this computer was damaged. It was set aside as %1 and is "
                                 "rebuilt from the sync folder and your workflows.");
        break;
    }
    return {QStringLiteral("Sync Problem"),
            message.arg(detail),
            std::nullopt,
            {{QStringLiteral("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
}

} // namespace quillery
