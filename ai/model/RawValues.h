#pragma once

// Enumerations whose cases go on the wire as fixed texts ("tool_calls", "1024x1024").
//
// An enumeration takes part by specialising RawValues next to its definition:
//     template <>
//     struct RawValues<ChatRole> {
//         static constexpr std::string_view kTypeName = "Role";
//         static constexpr bool kEnumerable = true; // offers allCases()
//         static constexpr std::array<std::pair<ChatRole, std::string_view>, 4> kTable = {{...}};
//     };
// with every case once, in declaration order. Cases compare (and hash) as the enumeration does,
// which is the same as comparing raw texts since these are distinct.

#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quillery::ai {

template <typename E>
struct RawValues;

template <typename E>
concept RawTextEnum = std::is_enum_v<E> && requires {
    { RawValues<E>::kTypeName } -> std::convertible_to<std::string_view>;
    RawValues<E>::kTable;
};

template <RawTextEnum E>
constexpr std::string_view rawValue(E value)
{
    for (const auto& [candidate, text] : RawValues<E>::kTable) {
        if (candidate == value)
            return text;
    }
    return {};
}

// The case whose raw text is exactly this text (letter case and blanks count), or nothing.
template <RawTextEnum E>
constexpr std::optional<E> fromRaw(std::string_view text)
{
    for (const auto& [candidate, raw] : RawValues<E>::kTable) {
        if (raw == text)
            return candidate;
    }
    return std::nullopt;
}

// Every case in declaration order, for the enumerations that are listed.
template <RawTextEnum E>
    requires RawValues<E>::kEnumerable
constexpr auto allCases()
{
    std::array<E, RawValues<E>::kTable.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = RawValues<E>::kTable[i].first;
    return cases;
}

} // namespace quillery::ai
