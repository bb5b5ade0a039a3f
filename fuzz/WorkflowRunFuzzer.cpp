// A workflow run: a workflow drawn from the input (up to four actions of the kinds below, with
// drawn options, one of the five run modes, a drawn filter text) runs on the rest of the input as
// text, so that the actions and the run modes meet odd options and odd text together. The run may
// call the workflow itself. Sizes stay small; extreme option values do not.

#include "FuzzSupport.h"

#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quillery;

namespace {

// Every kind but those that send the text to the AI service, since a run must not reach the
// network, and Encryption, which derives its keys anew on every call, slow on purpose (some 50 ms
// under the sanitizers): in a regex or line mode it runs once per match or line, so that a text of
// a few hundred short lines takes longer than the time limit. The encrypted_message target fuzzes
// its transform.
std::vector<TextActionType> runnableKinds()
{
    std::vector<TextActionType> kinds;
    for (TextActionType type : allTextActionTypes()) {
        if (type != TextActionType::chatGPT && type != TextActionType::generateImage
            && type != TextActionType::textToSpeech && type != TextActionType::encryption)
            kinds.push_back(type);
    }
    return kinds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const std::vector<TextActionType> kinds = runnableKinds();
    static const RunIdentifier runIdentifier;

    FuzzedDataProvider data(bytes, size);
    fuzz::ValueDrawer drawer(data, {.maxStringBytes = 32, .maxDepth = 1});
    const std::shared_ptr<const TextActionSeq> workflow =
        TextActionSeq::fromDictionary(drawer.workflowDictionary(kinds, 4));
    const QString text = QString::fromStdString(data.ConsumeRemainingBytesAsString());

    const auto workflows = std::make_shared<const WorkflowList>(WorkflowList{workflow});
    const QString result = workflow->run(text, RunContext(runIdentifier, {.workflows = workflows})).text;
    Q_UNUSED(result);
    fuzz::runPostedJobs();
    return 0;
}
