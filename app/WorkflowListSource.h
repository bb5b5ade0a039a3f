#pragma once

#include "app/SequenceOrder.h"
#include "engine/RunContext.h"

#include <QMetaObject>

#include <mutex>

namespace quillery {

class AppManager;

// Where a reader outside the app's screens (the transform-text intent, the command line) takes the
// user's workflows from: the list in its order, without the built-in one-action sequences, and the
// custom case-word list their runs use.
class WorkflowListSource {
public:
    virtual ~WorkflowListSource() = default;
    // The list as it stands now. Any thread; the workflows themselves guard their own fields.
    virtual SequenceList workflows() const = 0;
    // The custom case-word list as it stands now. Any thread.
    virtual QString customCaseWords() const = 0;
};

// A list fixed when it is made: the command line's, read once from the settings files.
class FixedWorkflowListSource final : public WorkflowListSource {
public:
    explicit FixedWorkflowListSource(SequenceList workflows, QString customCaseWords = defaultCustomCaseWords())
        : workflows_(std::move(workflows)), customCaseWords_(std::move(customCaseWords))
    {
    }
    SequenceList workflows() const override { return workflows_; }
    QString customCaseWords() const override { return customCaseWords_; }

private:
    const SequenceList workflows_;
    const QString customCaseWords_;
};

// The list of the application state. The state's list belongs to the main thread, so this source
// keeps a copy of it, renewed each time the list changes, which any thread may read. Make and
// destroy it on the main thread; the state must outlive it.
class AppManagerWorkflowSource final : public WorkflowListSource {
public:
    explicit AppManagerWorkflowSource(AppManager& manager);
    ~AppManagerWorkflowSource() override;

    AppManagerWorkflowSource(const AppManagerWorkflowSource&) = delete;
    AppManagerWorkflowSource& operator=(const AppManagerWorkflowSource&) = delete;

    SequenceList workflows() const override;
    QString customCaseWords() const override;

private:
    void takeList();
    void takeCustomCaseWords();

    AppManager& manager_;
    QMetaObject::Connection listChanged_;
    QMetaObject::Connection customCaseWordsChanged_;
    mutable std::mutex mutex_;
    SequenceList workflows_;
    QString customCaseWords_;
};

} // namespace quillery
