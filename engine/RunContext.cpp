#include "engine/RunContext.h"

#include "base/Uuid.h"

namespace quillery {

QString RunIdentifier::current() const
{
    std::lock_guard lock(mutex_);
    return id_;
}

void RunIdentifier::set(const QString& id)
{
    std::lock_guard lock(mutex_);
    id_ = id;
}

QString RunIdentifier::startNew()
{
    QString id = newUuidString();
    set(id);
    return id;
}

} // namespace quillery

namespace quillery {

const WorkflowList& RunContext::workflows() const
{
    static const WorkflowList none;
    return workflows_ ? *workflows_ : none;
}

} // namespace quillery
