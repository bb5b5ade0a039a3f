#include "app/SyncProblemAlerts.h"

#include "sync/SyncFiles.h"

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
