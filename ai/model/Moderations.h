/*
 * Declares the moderation request and answer, with the eleven categories as an enumeration whose
 * raw texts are the JSON keys, and a template holding one value per category. operator[] and
 * pairs() reach the members through a switch from case to pointer-to-member. Generic code such as
 * the key list therefore loops over allCases() instead of naming eleven members. The enumeration,
 * its table, the template's members and that switch must all list the same categories.
 */
#pragma once

// Classification of a text against eleven content categories: the request and the answer.

#include "ai/model/Coding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillery::ai {

// The keys of the category records, in their order.
enum class ModerationCategory {
    harassment,
    harassmentThreatening,
    hate,
    hateThreatening,
    selfHarm,
    selfHarmIntent,
    selfHarmInstructions,
    sexual,
    sexualMinors,
    violence,
    violenceGraphic,
};

template <>
struct RawValues<ModerationCategory> {
    // kEnumerable is true because the key lists and pairs() need allCases().
    static constexpr std::string_view kTypeName = "CodingKeys";
    static constexpr bool kEnumerable = true;
    // Eleven entries in declaration order. allCases() copies this order and pairs() fixes its
    // array at 11, so adding a category means changing that count, this table, the members and
    // member() together.
    static constexpr std::array<std::pair<ModerationCategory, std::string_view>, 11> kTable = {{
        {ModerationCategory::harassment, "harassment"},
        {ModerationCategory::harassmentThreatening, "harassment/threatening"},
        {ModerationCategory::hate, "hate"},
        {ModerationCategory::hateThreatening, "hate/threatening"},
        {ModerationCategory::selfHarm, "self-harm"},
        {ModerationCategory::selfHarmIntent, "self-harm/intent"},
        {ModerationCategory::selfHarmInstructions, "self-harm/instructions"},
        {ModerationCategory::sexual, "sexual"},
        {ModerationCategory::sexualMinors, "sexual/minors"},
        {ModerationCategory::violence, "violence"},
        {ModerationCategory::violenceGraphic, "violence/graphic"},
    }};
};

// One value per category, every key required: whether it applies (bool) or its score (double).
template <typename Value>
struct ModerationCategoryValues {
    Value harassment{};
    Value harassmentThreatening{};
    Value hate{};
    Value hateThreatening{};
    Value selfHarm{};
    Value selfHarmIntent{};
    Value selfHarmInstructions{};
    Value sexual{};
    Value sexualMinors{};
    Value violence{};
    Value violenceGraphic{};

    // Both overloads apply the pointer-to-member from member(), so
    // values[ModerationCategory::hate] is the hate field and can be read or assigned.
    const Value& operator[](ModerationCategory category) const { return this->*member(category); }
    Value& operator[](ModerationCategory category) { return this->*member(category); }

    // The eleven (JSON key, value) pairs in key order, such as ("self-harm", selfHarm).
    std::array<std::pair<std::string_view, Value>, 11> pairs() const
    {
        // The array is value-initialised first, then slot i gets a copy of category i's key and
        // value: slot 0 is ("harassment", harassment).
        std::array<std::pair<std::string_view, Value>, 11> result{};
        const auto categories = allCases<ModerationCategory>();
        for (std::size_t i = 0; i < categories.size(); ++i)
            result[i] = {rawValue(categories[i]), (*this)[categories[i]]};
        return result;
    }

    bool operator==(const ModerationCategoryValues&) const = default;

private:
    // Every enumerator but violenceGraphic returns inside the switch. violenceGraphic breaks out
    // to the final return, which also serves any value outside the listed cases, so the function
    // always yields a member.
    static constexpr Value ModerationCategoryValues::*member(ModerationCategory category)
    {
        switch (category) {
        case ModerationCategory::harassment:
            return &ModerationCategoryValues::harassment;
        case ModerationCategory::harassmentThreatening:
            return &ModerationCategoryValues::harassmentThreatening;
        case ModerationCategory::hate:
            return &ModerationCategoryValues::hate;
        case ModerationCategory::hateThreatening:
            return &ModerationCategoryValues::hateThreatening;
        case ModerationCategory::selfHarm:
            return &ModerationCategoryValues::selfHarm;
        case ModerationCategory::selfHarmIntent:
            return &ModerationCategoryValues::selfHarmIntent;
        case ModerationCategory::selfHarmInstructions:
            return &ModerationCategoryValues::selfHarmInstructions;
        case ModerationCategory::sexual:
            return &ModerationCategoryValues::sexual;
        case ModerationCategory::sexualMinors:
            return &ModerationCategoryValues::sexualMinors;
        case ModerationCategory::violence:
            return &ModerationCategoryValues::violence;
        case ModerationCategory::violenceGraphic:
            break;
        }
        return &ModerationCategoryValues::violenceGraphic;
    }
};

// input is required and model is optional in both key lists.
struct ModerationsQuery {
    std::string input{};
    std::optional<std::string> model{};
};

struct ModerationsResult {
    struct Moderation {
        using Categories = ModerationCategoryValues<bool>;
        using CategoryScores = ModerationCategoryValues<double>;

        // Bool record of which categories apply, coded under "categories".
        Categories categories{};
        // Double record of scores, coded under "category_scores".
        CategoryScores categoryScores{};
        // As received, not worked out from the categories.
        bool flagged = false;

        bool operator==(const Moderation&) const = default;
    };

    // Also the answer's identity.
    std::string id{};
    // The model named in the answer; it is required, like id.
    std::string model{};
    std::vector<Moderation> results{};

    bool operator==(const ModerationsResult&) const = default;
};

template <typename Value>
struct KeyList<ModerationCategoryValues<Value>> {
    // Same loop as kCategoryFields in Moderations.cpp, for any Value type.
    static constexpr auto visit = [](auto& coder, auto& values) {
        for (ModerationCategory category : allCases<ModerationCategory>())
            coder.required(rawValue(category), values[category]);
    };
};

template <>
struct KeyList<ModerationsQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("input", query.input);
        coder.optional("model", query.model);
    };
};

// "flagged" is its own key, read after both category records.
template <>
struct KeyList<ModerationsResult::Moderation> {
    static constexpr auto visit = [](auto& coder, auto& moderation) {
        coder.required("categories", moderation.categories);
        coder.required("category_scores", moderation.categoryScores);
        coder.required("flagged", moderation.flagged);
    };
};

template <>
struct KeyList<ModerationsResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("id", result.id);
        coder.required("model", result.model);
        coder.required("results", result.results);
    };
};

} // namespace quillery::ai
