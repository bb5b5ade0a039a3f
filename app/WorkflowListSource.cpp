/*
 * Keeps a copy of the app state's workflow list and custom case-word list, guarded by one mutex.
 * Both copies are taken when the source is made and taken again through direct connections to the
 * library's and preferences' change signals, so the main thread renews them and any thread reads
 * them under the lock.
 */
#include "app/WorkflowListSource.h"

#include "app/AppManager.h"

namespace quillery {

AppManagerWorkflowSource::AppManagerWorkflowSource(AppManager& manager) : manager_(manager)
{
    takeList();
    // Direct: the list changes on the main thread, where the copy is renewed at once.
    listChanged_ = QObject::connect(&manager_.library(), &WorkflowLibrary::workflowsSeqArrayChanged, &manager_,
                                    [this] { takeList(); }, Qt::DirectConnection);
    takeCustomCaseWords();
    customCaseWordsChanged_ = QObject::connect(&manager_.preferences(), &Preferences::customCaseWordsListChanged, &manager_,
                                               [this] { takeCustomCaseWords(); }, Qt::DirectConnection);
}

AppManagerWorkflowSource::~AppManagerWorkflowSource()
{
    // The connected lambdas capture this, so they must stop before the object goes.
    QObject::disconnect(listChanged_);
    QObject::disconnect(customCaseWordsChanged_);
}

SequenceList AppManagerWorkflowSource::workflows() const
{
    std::lock_guard lock(mutex_);
    return workflows_;
}

void AppManagerWorkflowSource::takeList()
{
    // Read before locking: the lock guards only the swap, so readers wait just for the move.
    SequenceList list = manager_.library().workflowsSeqArray();
    std::lock_guard lock(mutex_);
    workflows_ = std::move(list);
}

QString AppManagerWorkflowSource::customCaseWords() const
{
    std::lock_guard lock(mutex_);
    return customCaseWords_;
}

void AppManagerWorkflowSource::takeCustomCaseWords()
{
    QString words = manager_.preferences().customCaseWordsList();
    std::lock_guard lock(mutex_);
    customCaseWords_ = std::move(words);
}

} // namespace quillery
