/*
 * Reads and writes the workflow exchange file through the JSON layer. readWorkflowFile() refuses
 * oversized text, parses it keeping lone surrogates, picks a qualifying member through
 * workflowArrayMember() and converts each entry to a dictionary. writeWorkflowFile() wraps the
 * given dictionaries under "workflows".
 */
#include "app/WorkflowExchange.h"

#include "app/AppLogging.h"
#include "platform/PlistSettingsSuite.h"

#include <algorithm>

namespace quillery {

const json::Json* workflowArrayMember(const json::Json& root, std::string_view key)
{
    if (!root.is_object() || root.empty())
        return nullptr;
    const auto member = root.find(key);
    if (member == root.end() || !member->is_array())
        return nullptr;
    if (!std::all_of(member->begin(), member->end(), [](const json::Json& entry) { return entry.is_object(); }))
        return nullptr;
    return &*member;
}

std::optional<std::vector<Dictionary>> readWorkflowFile(QByteArrayView utf8)
{
    // Checked before parsing, so an oversized file is never parsed.
    if (utf8.size() > PlistSettingsSuite::kMaxFileSize) {
        qCDebug(lcApp) << "workflow file of" << utf8.size() << "bytes refused";
        return std::nullopt;
    }
    std::optional<json::Json> root = json::parse(utf8, {.loneSurrogates = true});
    if (!root) {
        qCDebug(lcApp) << "error";
        return std::nullopt;
    }
    // "workflows" is preferred; "workflow" is tried only when the former does not qualify.
    const std::string_view key = workflowArrayMember(*root, "workflows") ? "workflows"
                                 : workflowArrayMember(*root, "workflow")  ? "workflow"
                                                                           : std::string_view();
    if (key.empty())
        return std::nullopt;

    // The member exists and holds only objects, as workflowArrayMember() checked; the conversion
    // below takes each entry's dictionary on that basis.
    json::Json& entries = root->find(key).value();
    std::vector<Dictionary> workflows;
    workflows.reserve(entries.size());
    // Each entry goes once converted: a large file is not held twice over.
    for (json::Json& entry : entries) {
        workflows.push_back(*json::toValue(entry).asDictionary());
        entry = nullptr;
    }
    return workflows;
}

std::optional<QByteArray> writeWorkflowFile(const ValueList& workflows)
{
    json::Json array = json::Json::array();
    for (const Value& workflow : workflows)
        array.push_back(json::toJson(workflow));
    // Always written under "workflows", so a file written here is read back through the preferred
    // key.
    return json::write(json::Json{{"workflows", std::move(array)}}, {.pretty = true});
}

} // namespace quillery
