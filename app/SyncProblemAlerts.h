#pragma once

#include "app/AlertPresenter.h"
#include "sync/SyncSession.h"

#include <QObject>

#include <memory>

namespace quillery {

// Tells the user through the alert presenter when sync meets a lasting problem (the folder gone
// or unwritable, the mirror database set aside: each once per episode) or keeps edits as copies.
class SyncProblemAlerts : public QObject {
    Q_OBJECT

public:
    SyncProblemAlerts(SyncSession& session, std::shared_ptr<AlertPresenter> presenter, QObject* parent = nullptr);

    static Alert alertFor(SyncProblem problem, const QString& detail);

private:
    std::shared_ptr<AlertPresenter> presenter_;
};

} // namespace quillery
