#pragma once

#include <QtGlobal>

#include <optional>

namespace quillery {

// Which list the active sequence belongs to.
enum class SeqType : int {
    action = 0,   // a built-in one-action sequence
    workFlow = 1, // one of the user's workflows
};

// The case of a raw value; nothing for any value but 0 and 1.
constexpr std::optional<SeqType> seqTypeFromRaw(qint64 raw)
{
    if (raw == 0)
        return SeqType::action;
    if (raw == 1)
        return SeqType::workFlow;
    return std::nullopt;
}

} // namespace quillery
