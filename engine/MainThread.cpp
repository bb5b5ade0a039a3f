#include "engine/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillery {

void postToMainThread(std::function<void()> job)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(job), Qt::QueuedConnection);
        return;
    }
    job();
}

} // namespace quillery
