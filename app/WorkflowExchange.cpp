#include "app/WorkflowExchange.h"

#include "app/AppLogging.h"

#include <algorithm>

namespace quillery {

std::optional<json::Json> workflowArrayMember(const json::Json& root, std::string_view key)
{
    if (!root.is_object() || root.empty())
        return std::nullopt;
    const auto member = root.find(key);
    if (member == root.end() || !member->is_array())
        return std::nullopt;
    if (!std::all_of(member->begin(), member->end(), [](const json::Json& entry) { return entry.is_object(); }))
        return std::nullopt;
    return *member;
}

std::optional<std::vector<Dictionary>> readWorkflowFile(QByteArrayView utf8)
{
    if (utf8.size() > kMaxWorkflowFileSize) {
        qCDebug(lcApp) << "workflow file of" << utf8.size() << "bytes refused";
        return std::nullopt;
    }
    const std::optional<json::Json> root = json::parse(utf8, {.loneSurrogates = true});
    if (!root) {
        qCDebug(lcApp) << "error";
        return std::nullopt;
    }
    std::optional<json::Json> entries = workflowArrayMember(*root, "workflows");
    if (!entries)
        entries = workflowArrayMember(*root, "workflow");
    if (!entries)
        return std::nullopt;

    std::vector<Dictionary> workflows;
    workflows.reserve(entries->size());
    for (const json::Json& entry : *entries)
        workflows.push_back(*json::toValue(entry).asDictionary());
    return workflows;
}

std::optional<QByteArray> writeWorkflowFile(const ValueList& workflows)
{
    json::Json array = json::Json::array();
    for (const Value& workflow : workflows)
        array.push_back(json::toJson(workflow));
    return json::write(json::Json{{"workflows", std::move(array)}}, {.pretty = true});
}

} // namespace quillery
