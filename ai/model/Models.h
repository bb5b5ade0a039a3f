#pragma once

// The service's models: one model named, one described, and the list of all.

#include "ai/model/Coding.h"

#include <string>
#include <vector>

namespace quillery::ai {

// Only its text goes into the lookup's path; the JSON form is never sent.
struct ModelQuery {
    std::string model{}; // "model"

    bool operator==(const ModelQuery&) const = default;
};

struct ModelResult {
    std::string id{};      // "id"
    double created = 0;  // "created"
    std::string object{};  // "object"
    std::string ownedBy{}; // "owned_by"

    bool operator==(const ModelResult&) const = default;
};

struct ModelsResult {
    std::vector<ModelResult> data{}; // "data"
    std::string object{};            // "object"

    bool operator==(const ModelsResult&) const = default;
};

void decodeValue(const Json& value, ModelQuery& out, Decoder& decoder);
Json encodeValue(const ModelQuery& value, Encoder& encoder);
void decodeValue(const Json& value, ModelResult& out, Decoder& decoder);
Json encodeValue(const ModelResult& value, Encoder& encoder);
void decodeValue(const Json& value, ModelsResult& out, Decoder& decoder);
Json encodeValue(const ModelsResult& value, Encoder& encoder);

} // namespace quillery::ai
