#include "app/WorkflowExchange.h"

#include "app/AppLogging.h"

#include <algorithm>

namespace quillery::WorkflowExchange {

std::optional<json::Json> workflowArray(const json::Json& root, std::string_view key)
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

std::optional<std::vector<Dictionary>> readFile(QByteArrayView utf8)
{
    if (utf8.size() > kMaxFileSize) {
        qCDebug(lcApp) << "workflow file of" << utf8.size() << "bytes refused";
        return std::nullopt;
    }
    const std::optional<json::Json> root = json::parse(utf8);
    if (!root) {
        qCDebug(lcApp) << "error";
        return std::nullopt;
    }
    std::optional<json::Json> entries = workflowArray(*root, "workflows");
    if (!entries)
        entries = workflowArray(*root, "workflow");
    if (!entries)
        return std::nullopt;

    std::vector<Dictionary> workflows;
    workflows.reserve(entries->size());
    for (const json::Json& entry : *entries)
        workflows.push_back(*json::toValue(entry).asDictionary());
    return workflows;
}

std::optional<QByteArray> writeFile(const ValueList& workflows)
{
    json::Json array = json::Json::array();
    for (const Value& workflow : workflows)
        array.push_back(json::toJson(workflow));
    return json::write(json::Json{{"workflows", std::move(array)}}, {.pretty = true});
}

} // namespace quillery::WorkflowExchange
