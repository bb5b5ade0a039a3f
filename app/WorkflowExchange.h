#pragma once

#include "base/Json.h"
#include "base/Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace quillery {

// The workflow exchange file: a JSON object whose member "workflows" lists workflow dictionaries.
// Exports and the workflows shipped with the app use it; imports also take the member "workflow".
// Texts keep every UTF-16 unit: a lone surrogate is written as its escape (\ud800) and read back.

// The member key of root when root is an object with at least one member and that member is an
// array whose elements are all objects (an empty array too); null otherwise.
const json::Json* workflowArrayMember(const json::Json& root, std::string_view key);

// The workflow dictionaries of an exchange file: those under "workflows", or, when that member
// does not qualify, those under "workflow". Nothing for a text that is not JSON, has neither member,
// or is larger than the settings file may grow (PlistSettingsSuite::kMaxFileSize), which is
// refused unread: the workflows of a larger file would not fit there. The list may be empty.
std::optional<std::vector<Dictionary>> readWorkflowFile(QByteArrayView utf8);

// The pretty-printed exchange file holding the given workflow dictionaries; nothing when they
// cannot be written as JSON.
std::optional<QByteArray> writeWorkflowFile(const ValueList& workflows);

} // namespace quillery
