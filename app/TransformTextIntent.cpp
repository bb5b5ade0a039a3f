/*
 * Answers the transform-text intent: a host resolves the text and workflow parameters, may list
 * the user's workflows as choices, then asks for the run. Each handler method reads the workflow
 * list from its source at the call and answers through its completion before it returns. Result
 * types are built through static factories that set the kind and the field that goes with it; a
 * default-built one is unsupported with nothing set. Handling and passesTextThrough find the
 * workflow with findWorkflow, which matches only workflowID, so a Workflow built without that
 * field is never found.
 */
#include "app/TransformTextIntent.h"

#include "app/AppLogging.h"
#include "engine/TextActionSeq.h"
#include "engine/RunContext.h"

#include <algorithm>

namespace quillery {

namespace {

// The symbol shown beside every workflow offered.
const QString kWorkflowImageName = QStringLiteral("flowchart");

} // namespace

Workflow::Workflow(QString identifier, QString displayString, QString pronunciationHint)
    : identifier_(std::move(identifier)), displayString_(std::move(displayString)),
      pronunciationHint_(std::move(pronunciationHint))
{
}

std::optional<TransformTextIntentResponseCode> transformTextIntentResponseCodeFromRaw(qint64 raw)
{
    // The bound matches the enum's values: 4 gives success, while 7 or -1 gives nothing.
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return static_cast<TransformTextIntentResponseCode>(raw);
}

TransformTextIntentResponse TransformTextIntentResponse::successIntentResponseWithResult(const QString& result)
{
    TransformTextIntentResponse response(TransformTextIntentResponseCode::success);
    response.result = result;
    return response;
}

TransformTextIntentResponse TransformTextIntentResponse::failureIntentResponseWithError(const QString& error)
{
    TransformTextIntentResponse response(TransformTextIntentResponseCode::failure);
    response.error = error;
    return response;
}

std::optional<TransformTextTextUnsupportedReason> transformTextTextUnsupportedReasonFromRaw(qint64 raw)
{
    // Each reason enum has the single value 1, so any other raw value gives nothing.
    if (raw == 1)
        return TransformTextTextUnsupportedReason::text;
    return std::nullopt;
}

std::optional<TransformTextSequenceUnsupportedReason> transformTextSequenceUnsupportedReasonFromRaw(qint64 raw)
{
    if (raw == 1)
        return TransformTextSequenceUnsupportedReason::sequence;
    return std::nullopt;
}

TransformTextTextResolutionResult TransformTextTextResolutionResult::successWithResolvedString(const QString& text)
{
    TransformTextTextResolutionResult result;
    result.kind_ = ResolutionKind::success;
    result.resolvedValue_ = text;
    return result;
}

TransformTextTextResolutionResult TransformTextTextResolutionResult::unsupported()
{
    return TransformTextTextResolutionResult();
}

// The kind stays at its default, unsupported; only the reason is added.
TransformTextTextResolutionResult TransformTextTextResolutionResult::unsupportedForReason(TransformTextTextUnsupportedReason reason)
{
    TransformTextTextResolutionResult result;
    result.reason_ = reason;
    return result;
}

WorkflowResolutionResult WorkflowResolutionResult::successWithResolvedWorkflow(const Workflow& resolved)
{
    WorkflowResolutionResult result;
    result.kind_ = ResolutionKind::success;
    result.workflow_ = resolved;
    return result;
}

WorkflowResolutionResult WorkflowResolutionResult::disambiguationWithWorkflowsToDisambiguate(std::vector<Workflow> workflows)
{
    WorkflowResolutionResult result;
    result.kind_ = ResolutionKind::disambiguation;
    result.toDisambiguate_ = std::move(workflows);
    return result;
}

// The workflow may be empty, which gives a confirmation with nothing to confirm.
WorkflowResolutionResult WorkflowResolutionResult::confirmationRequiredWithWorkflowToConfirm(const std::optional<Workflow>& workflow)
{
    WorkflowResolutionResult result;
    result.kind_ = ResolutionKind::confirmationRequired;
    result.workflow_ = workflow;
    return result;
}

WorkflowResolutionResult WorkflowResolutionResult::unsupported()
{
    return WorkflowResolutionResult();
}

TransformTextSequenceResolutionResult TransformTextSequenceResolutionResult::successWithResolvedWorkflow(const Workflow& resolved)
{
    // The base result is built and then wrapped, so these four factories leave the sequence reason
    // empty.
    return TransformTextSequenceResolutionResult(WorkflowResolutionResult::successWithResolvedWorkflow(resolved));
}

TransformTextSequenceResolutionResult
TransformTextSequenceResolutionResult::disambiguationWithWorkflowsToDisambiguate(std::vector<Workflow> workflows)
{
    return TransformTextSequenceResolutionResult(
        WorkflowResolutionResult::disambiguationWithWorkflowsToDisambiguate(std::move(workflows)));
}

TransformTextSequenceResolutionResult
TransformTextSequenceResolutionResult::confirmationRequiredWithWorkflowToConfirm(const std::optional<Workflow>& workflow)
{
    return TransformTextSequenceResolutionResult(WorkflowResolutionResult::confirmationRequiredWithWorkflowToConfirm(workflow));
}

TransformTextSequenceResolutionResult TransformTextSequenceResolutionResult::unsupported()
{
    return TransformTextSequenceResolutionResult();
}

TransformTextSequenceResolutionResult
TransformTextSequenceResolutionResult::unsupportedForReason(TransformTextSequenceUnsupportedReason reason)
{
    TransformTextSequenceResolutionResult result;
    result.reason_ = reason;
    return result;
}

TransformTextIntentHandler::TransformTextIntentHandler(std::shared_ptr<const WorkflowListSource> workflows,
                                                       std::shared_ptr<AIActionServices> aiServices)
    : workflows_(std::move(workflows)), aiServices_(std::move(aiServices))
{
}

void TransformTextIntentHandler::resolveWorkflowForTransformText(
    const TransformTextIntent& intent, const std::function<void(TransformTextSequenceResolutionResult)>& completion) const
{
    // The workflow is passed back as it came, with no lookup in the list.
    if (intent.workflow)
        completion(TransformTextSequenceResolutionResult::successWithResolvedWorkflow(*intent.workflow));
    else
        completion(TransformTextSequenceResolutionResult::unsupported());
}

void TransformTextIntentHandler::provideWorkflowOptionsCollectionForTransformText(
    const TransformTextIntent&,
    const std::function<void(WorkflowOptionsCollection, std::optional<QString> error)>& completion) const
{
    WorkflowOptionsCollection collection;
    for (const TextActionSeqPtr& sequence : workflows_->workflows()) {
        const QString id = sequence->id();
        const QString name = sequence->name();
        // The identifier and display string are what the host shows. The workflowID set below is
        // what findWorkflow matches; an offered workflow without it would fail handling with the
        // workflow id message.
        Workflow workflow(id, name);
        workflow.setDisplayImageName(kWorkflowImageName);
        workflow.name = name;
        workflow.workflowID = id;
        collection.items.push_back(std::move(workflow));
    }
    completion(std::move(collection), std::nullopt);
}

void TransformTextIntentHandler::resolveTextForTransformText(
    const TransformTextIntent& intent, const std::function<void(TransformTextTextResolutionResult)>& completion) const
{
    // An empty text is refused here, just like a missing one.
    if (intent.text && !intent.text->isEmpty())
        completion(TransformTextTextResolutionResult::successWithResolvedString(*intent.text));
    else
        completion(TransformTextTextResolutionResult::unsupportedForReason(TransformTextTextUnsupportedReason::text));
}

namespace {

// The first workflow of list whose id is the intent's workflowID; list.end() when none is.
SequenceList::const_iterator findWorkflow(const SequenceList& list, const std::optional<Workflow>& workflow)
{
    // A missing workflow, or one without workflowID, finds nothing; the identifier is not looked
    // at. If two workflows share an id, the earlier one in the list wins.
    const std::optional<QString> wanted = workflow ? workflow->workflowID : std::nullopt;
    if (!wanted)
        return list.end();
    return std::find_if(list.begin(), list.end(),
                        [&](const TextActionSeqPtr& candidate) { return candidate->id() == *wanted; });
}

} // namespace

bool TransformTextIntentHandler::passesTextThrough(const Workflow& workflow) const
{
    // The list is held in a local, so the iterator findWorkflow returns stays valid.
    const SequenceList list = workflows_->workflows();
    const auto found = findWorkflow(list, workflow);
    if (found == list.end())
        return false;
    // No action applies, and the run gives its input back: none is enabled, and they would apply
    // to the whole text (a line mode splits and joins, a pattern may be refused or time out).
    const TextActionSeq& sequence = **found;
    const RunToLinesType mode = sequence.runToLinesType();
    // Only all-lines mode, or pattern mode with an empty filter, keeps the text whole. Pattern
    // mode with a filter of ^a gives false even when there are no actions.
    if (mode != RunToLinesType::allLines && !(mode == RunToLinesType::regex && sequence.filterText().isEmpty()))
        return false;
    const ActionList actions = sequence.actionsArray();
    // An empty action list also counts as passing the text through.
    return std::none_of(actions.begin(), actions.end(), [](const TextActionPtr& action) { return action->enabled(); });
}

void TransformTextIntentHandler::handleTransformText(
    TransformTextIntent intent, const std::function<void(TransformTextIntentResponse)>& completion) const
{
    // Only a missing text is refused here; an empty text present in the intent goes on to run.
    if (!intent.text) {
        completion(TransformTextIntentResponse::failureIntentResponseWithError(kTextInvalidMessage.toString()));
        return;
    }

    // One read of the list serves both the lookup and the workflows the run may call, so both see
    // the same contents.
    const SequenceList list = workflows_->workflows();
    const auto found = findWorkflow(list, intent.workflow);
    if (found == list.end()) {
        completion(TransformTextIntentResponse::failureIntentResponseWithError(kWorkflowIdInvalidMessage.toString()));
        return;
    }

    qCDebug(lcApp) << "transform-text intent runs" << (*found)->id();
    // An identifier of this run alone: nothing else ever changes it, so the run is never cancelled.
    RunIdentifier runs;
    runs.startNew();
    // Called workflows are looked up in the same list.
    const auto calledWorkflows = std::make_shared<const WorkflowList>(list.begin(), list.end());
    const RunContext context(runs, {.workflows = calledWorkflows,
                                    .customCaseWords = workflows_->customCaseWords(),
                                    .services = RunServices::of<AIActionServices>(aiServices_)});
    // The intent is taken by value, so moving its text into the run leaves the caller's text alone
    // unless the caller moved the intent in.
    RunResult run = (*found)->run(std::move(*intent.text), context);
    // Every run that gets this far answers success, even when a step hit a limit or a request
    // failed; those are moved out of the run result into the two fields below.
    TransformTextIntentResponse response = TransformTextIntentResponse::successIntentResponseWithResult(run.textOrCancelMarker());
    response.limitReached = std::move(run.limitReached);
    response.requestFailed = std::move(run.requestFailed);
    completion(std::move(response));
}

} // namespace quillery
