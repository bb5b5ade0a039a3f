#pragma once

// The service's models: one model named, one described, and the list of all.

#include "ai/model/Coding.h"

#include <string>
#include <vector>

namespace quillery::ai {

// Only its text goes into the lookup's path; the JSON form is never sent.
struct ModelQuery {
    std::string model{};

    bool operator==(const ModelQuery&) const = default;
};

struct ModelResult {
    std::string id{};
    double created = 0;
    std::string object{};
    std::string ownedBy{};

    bool operator==(const ModelResult&) const = default;
};

struct ModelsResult {
    std::vector<ModelResult> data{};
    std::string object{};

    bool operator==(const ModelsResult&) const = default;
};

template <>
struct KeyList<ModelQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("model", query.model);
    };
};

template <>
struct KeyList<ModelResult> {
    static constexpr auto visit = [](auto& coder, auto& model) {
        coder.required("id", model.id);
        coder.required("created", model.created);
        coder.required("object", model.object);
        coder.required("owned_by", model.ownedBy);
    };
};

template <>
struct KeyList<ModelsResult> {
    static constexpr auto visit = [](auto& coder, auto& models) {
        coder.required("data", models.data);
        coder.required("object", models.object);
    };
};

} // namespace quillery::ai
