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

namespace quillery {

const QString& defaultCustomCaseWords()
{
    static const QString words = QStringLiteral(
        "iPhone, iPad, MacBook, AirPods, iOS, macOS, Pro, iPhone, visionOS, iPadOS, tvOS, TV, HomePod, OS, vs, TikTok, MLS");
    return words;
}

const QString& RunContext::customCaseWords() const
{
    return customCaseWords_ ? *customCaseWords_ : defaultCustomCaseWords();
}

} // namespace quillery
