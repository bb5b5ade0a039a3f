#pragma once

#include "engine/FlagStore.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "engine/TextAction.h"
#include "engine/TextActionSeq.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillery::test {

// An action whose transform is given by the test. Its copies run the same function, so a run
// that works on copies of its actions (the app's) runs it too.
class FunctionAction : public TextAction {
public:
    using Function = std::function<QString(const QString&)>;

    explicit FunctionAction(Function function, TextActionType type = TextActionType::replaceString)
        : TextAction(type, displayName(type)), function_(std::make_shared<Function>(std::move(function)))
    {
    }

    QString transform(const QString& text, const RunContext&) override { return (*function_)(text); }

    std::shared_ptr<TextAction> copy() const override
    {
        auto duplicate = std::make_shared<FunctionAction>(Function(), type());
        duplicate->function_ = function_;
        duplicate->setName(name());
        duplicate->setEnabled(enabled());
        return duplicate;
    }

private:
    std::shared_ptr<const Function> function_;
};

inline std::shared_ptr<FunctionAction> wrapIn(const QString& left, const QString& right)
{
    return std::make_shared<FunctionAction>([=](const QString& text) { return left + text + right; });
}

// A speech step that reports the same sound on every run, as a service may answer the same text
// with the same bytes; its output is empty, as a synthesis's is.
class SpeechAction final : public TextAction {
public:
    explicit SpeechAction(QByteArray sound)
        : TextAction(TextActionType::textToSpeech, displayName(TextActionType::textToSpeech)), sound_(std::move(sound))
    {
    }

    QString transform(const QString&, const RunContext& context) override
    {
        context.reporter().reportSpeechAudio({sound_, QString()});
        return QString();
    }

    std::shared_ptr<TextAction> copy() const override { return std::make_shared<SpeechAction>(sound_); }

private:
    QByteArray sound_;
};

// A step whose request to a service is refused with failure, on every run; its output is the
// failure marked as a speech step marks it.
class RefusedRequest final : public TextAction {
public:
    explicit RefusedRequest(QString failure, TextActionType type = TextActionType::textToSpeech)
        : TextAction(type, displayName(type)), failure_(std::move(failure))
    {
    }

    QString transform(const QString&, const RunContext& context) override
    {
        return kErrorMarker.toString() + context.requestFailed(failure_);
    }

    std::shared_ptr<TextAction> copy() const override { return std::make_shared<RefusedRequest>(failure_, type()); }

private:
    QString failure_;
};

// Notes each text it receives and returns it unchanged.
inline std::shared_ptr<FunctionAction> recordInput(QStringList& seen,
                                                   TextActionType type = TextActionType::replaceString)
{
    return std::make_shared<FunctionAction>(
        [&seen](const QString& text) {
            seen << text;
            return text;
        },
        type);
}

// A run of single actions, made like the app makes one: a run identifier of its own, the
// process's environment and flag store, and a reporter. The test applies what the actions
// reported to the actions themselves, as the app applies it to the actions it shows.
class TestRun final : private RunReportTarget {
public:
    TestRun()
        : flags_(FlagStore::current()), reporter_(std::make_shared<RunReporter>()),
          context_(runs_, {.flags = flags_, .reporter = reporter_})
    {
    }

    const RunContext& context() const { return context_; }

    // Any thread.
    QString transform(TextAction& action, const QString& text) const { return action.transform(text, context_); }

    // On the main thread, after the transforms.
    void applyReports() { reporter_->applyTo(*this); }

private:
    TextAction* shownAction(TextAction& ran) override { return &ran; }
    FlagStore& flags() override { return *flags_; }

    RunIdentifier runs_;
    std::shared_ptr<FlagStore> flags_;
    std::shared_ptr<RunReporter> reporter_;
    RunContext context_;
};

// The output of one transform of the action in a run of its own, whose reports then reach the
// action. Main thread.
inline QString transformed(TextAction& action, const QString& text)
{
    TestRun run;
    QString output = run.transform(action, text);
    run.applyReports();
    return output;
}

// A context for the tests that call an action's work directly and look at its output alone: one
// run with the defaults for the whole program.
inline const RunContext& sharedRunContext()
{
    static const RunIdentifier runs;
    static const RunContext context(runs);
    return context;
}

// The output of one transform of the action in a run of its own held to outputLimit (by default
// kOutputLimit), and the limit at which the step gave up, if it did.
struct StepOutcome {
    QString text;
    std::optional<StepLimit> limit;
};

inline StepOutcome transformedAtLimit(TextAction& action, const QString& text,
                                      std::optional<qsizetype> outputLimit = std::nullopt)
{
    RunIdentifier runs;
    const RunContext context(runs, {.outputLimit = outputLimit});
    StepOutcome outcome{action.transform(text, context), std::nullopt};
    if (const std::optional<LimitReached> reached = context.takeLimitReached())
        outcome.limit = reached->limit;
    return outcome;
}

// An empty in-memory flag store for the life of a test, so "new" flags start from their defaults.
class ScopedFlagStore {
public:
    ScopedFlagStore() : previous_(FlagStore::current()) { FlagStore::install(std::make_shared<MemoryFlagStore>()); }
    ~ScopedFlagStore() { FlagStore::install(previous_); }
    ScopedFlagStore(const ScopedFlagStore&) = delete;
    ScopedFlagStore& operator=(const ScopedFlagStore&) = delete;

private:
    std::shared_ptr<FlagStore> previous_;
};

} // namespace quillery::test
