#pragma once

#include "app/WorkflowListSource.h"
#include "engine/LimitReached.h"
#include "engine/RequestFailed.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillery {

class AIActionServices;

// The transform-text intent: a host outside the app's screens (the command line) asks to run one
// of the user's workflows on a text and gets the result or a failure message back.

// The intent's object type: one workflow, named by its id.
class Workflow {
public:
    Workflow(QString identifier, QString displayString, QString pronunciationHint = QString());

    // The workflow's id and name as the host shows them.
    const QString& identifier() const { return identifier_; }
    const QString& displayString() const { return displayString_; }
    const QString& pronunciationHint() const { return pronunciationHint_; }
    // The name of the symbol shown beside the workflow; empty for none.
    const QString& displayImageName() const { return displayImageName_; }
    void setDisplayImageName(const QString& imageName) { displayImageName_ = imageName; }

    // The id that handling matches.
    std::optional<QString> workflowID;
    std::optional<QString> name;

    friend bool operator==(const Workflow&, const Workflow&) = default;

private:
    QString identifier_;
    QString displayString_;
    QString pronunciationHint_;
    QString displayImageName_;
};

// The intent's two parameters; either may be missing.
struct TransformTextIntent {
    std::optional<QString> text;
    std::optional<Workflow> workflow;
};

enum class TransformTextIntentResponseCode : int {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};

// The code of a raw value; nothing outside 0 to 6.
std::optional<TransformTextIntentResponseCode> transformTextIntentResponseCodeFromRaw(qint64 raw);

class [[nodiscard]] TransformTextIntentResponse {
public:
    TransformTextIntentResponse() = default;
    explicit TransformTextIntentResponse(TransformTextIntentResponseCode code) : code_(code) {}

    static TransformTextIntentResponse successIntentResponseWithResult(const QString& result);
    static TransformTextIntentResponse failureIntentResponseWithError(const QString& error);

    TransformTextIntentResponseCode code() const { return code_; }
    // The transformed text.
    std::optional<QString> result;
    // The failure message.
    std::optional<QString> error;
    // On success: the step that gave up at a limit, so that the result is not what the workflow
    // would make.
    std::optional<LimitReached> limitReached;
    // On success: the step whose request to a service failed, so that the result holds its
    // failure text.
    std::optional<RequestFailed> requestFailed;

private:
    TransformTextIntentResponseCode code_ = TransformTextIntentResponseCode::unspecified;
};

// The only failure messages handling gives.
inline constexpr QStringView kTextInvalidMessage = u"The entered text was invalid";
inline constexpr QStringView kWorkflowIdInvalidMessage = u"The workflow id is invalid";

// Why a parameter cannot be used; one reason each.
enum class TransformTextTextUnsupportedReason : int { text = 1 };
enum class TransformTextSequenceUnsupportedReason : int { sequence = 1 };

std::optional<TransformTextTextUnsupportedReason> transformTextTextUnsupportedReasonFromRaw(qint64 raw);
std::optional<TransformTextSequenceUnsupportedReason> transformTextSequenceUnsupportedReasonFromRaw(qint64 raw);

// What resolving a parameter decided.
enum class ResolutionKind {
    success,
    disambiguation,
    confirmationRequired,
    unsupported,
};

class [[nodiscard]] TransformTextTextResolutionResult {
public:
    static TransformTextTextResolutionResult successWithResolvedString(const QString& text);
    // Unsupported without a reason.
    static TransformTextTextResolutionResult unsupported();
    static TransformTextTextResolutionResult unsupportedForReason(TransformTextTextUnsupportedReason reason);

    ResolutionKind kind() const { return kind_; }
    // Set on success.
    const std::optional<QString>& resolvedValue() const { return resolvedValue_; }
    const std::optional<TransformTextTextUnsupportedReason>& unsupportedReason() const { return reason_; }

private:
    ResolutionKind kind_ = ResolutionKind::unsupported;
    std::optional<QString> resolvedValue_;
    std::optional<TransformTextTextUnsupportedReason> reason_;
};

// Resolution of a workflow parameter; only workflows can be offered, resolved or confirmed.
class [[nodiscard]] WorkflowResolutionResult {
public:
    static WorkflowResolutionResult successWithResolvedWorkflow(const Workflow& resolved);
    static WorkflowResolutionResult disambiguationWithWorkflowsToDisambiguate(std::vector<Workflow> workflows);
    static WorkflowResolutionResult confirmationRequiredWithWorkflowToConfirm(const std::optional<Workflow>& workflow);
    static WorkflowResolutionResult unsupported();

    ResolutionKind kind() const { return kind_; }
    // The resolved workflow on success, the one to confirm on confirmation.
    const std::optional<Workflow>& workflow() const { return workflow_; }
    const std::vector<Workflow>& workflowsToDisambiguate() const { return toDisambiguate_; }

protected:
    ResolutionKind kind_ = ResolutionKind::unsupported;
    std::optional<Workflow> workflow_;
    std::vector<Workflow> toDisambiguate_;
};

// The result type of the intent's workflow parameter.
class [[nodiscard]] TransformTextSequenceResolutionResult : public WorkflowResolutionResult {
public:
    TransformTextSequenceResolutionResult() = default;
    explicit TransformTextSequenceResolutionResult(WorkflowResolutionResult base) : WorkflowResolutionResult(std::move(base)) {}

    static TransformTextSequenceResolutionResult successWithResolvedWorkflow(const Workflow& resolved);
    static TransformTextSequenceResolutionResult disambiguationWithWorkflowsToDisambiguate(std::vector<Workflow> workflows);
    static TransformTextSequenceResolutionResult confirmationRequiredWithWorkflowToConfirm(const std::optional<Workflow>& workflow);
    static TransformTextSequenceResolutionResult unsupported();
    static TransformTextSequenceResolutionResult unsupportedForReason(TransformTextSequenceUnsupportedReason reason);

    const std::optional<TransformTextSequenceUnsupportedReason>& unsupportedReason() const { return reason_; }

private:
    std::optional<TransformTextSequenceUnsupportedReason> reason_;
};

// The choices offered for the workflow parameter, one flat list.
struct WorkflowOptionsCollection {
    std::vector<Workflow> items;
};

// Answers the transform-text intent over the user's workflows. Every call answers through its
// completion exactly once, before it returns, on the calling thread (any thread). The list is read
// at each call, so a change of it is seen by the next one.
//
// A run has a run identifier of its own that nothing else changes: neither the app's runs nor
// another intent cancel it, and it never ends with the cancel marker.
class TransformTextIntentHandler {
public:
    // aiServices: what AI actions reach the service through; without them they find no key.
    explicit TransformTextIntentHandler(std::shared_ptr<const WorkflowListSource> workflows,
                                        std::shared_ptr<AIActionServices> aiServices = {});

    // Success with the intent's workflow when it carries one (whether it still exists matters only
    // when handling), unsupported otherwise.
    void resolveWorkflowForTransformText(const TransformTextIntent& intent,
                                         const std::function<void(TransformTextSequenceResolutionResult)>& completion) const;
    // The user's workflows in list order; the error is always empty.
    void provideWorkflowOptionsCollectionForTransformText(
        const TransformTextIntent& intent,
        const std::function<void(WorkflowOptionsCollection, std::optional<QString> error)>& completion) const;
    // Success with a text of at least one character (blanks count), unsupported for reason 1
    // otherwise.
    void resolveTextForTransformText(const TransformTextIntent& intent,
                                     const std::function<void(TransformTextTextResolutionResult)>& completion) const;
    // Runs the first workflow whose id is the intent's workflowID on the text and answers its
    // output unchanged, with the step that gave up at a limit and the step whose request failed if
    // one did, or one of the two failure messages. An output that is a failure text is answered
    // without its marker, as the window shows it. The run takes the intent's text: move the intent in when it is not needed after, so
    // that a large text is not held twice.
    void handleTransformText(TransformTextIntent intent,
                             const std::function<void(TransformTextIntentResponse)>& completion) const;
    // Whether handling an intent for this workflow answers success with the intent's text as it is,
    // whatever text it carries (one of at least one character): the workflow exists and passes
    // the text through.
    bool passesTextThrough(const Workflow& workflow) const;

private:
    std::shared_ptr<const WorkflowListSource> workflows_;
    std::shared_ptr<AIActionServices> aiServices_;
};

} // namespace quillery
