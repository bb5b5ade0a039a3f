/*
 * Maps the moderation request, the answer, each per-text moderation and the two per-category
 * records to and from JSON, through field lambdas passed to decodeRecord and encodeRecord. One
 * category lambda serves both the bool and the double record, since it reaches the fields only
 * through operator[].
 */
#include "ai/model/Moderations.h"

namespace quillery::ai {

namespace {

constexpr auto kCategoryFields = [](auto& coder, auto& values) {
    // Walks the categories in table order and uses each raw text as a required key, so
    // selfHarmIntent is read from and written to "self-harm/intent". A category added to the
    // enumeration and its table gets its key here with no change, once member() also knows it.
    for (ModerationCategory category : allCases<ModerationCategory>())
        coder.required(rawValue(category), values[category]);
};

constexpr auto kQueryFields = [](auto& coder, auto& query) {
    coder.required("input", query.input);
    coder.optional("model", query.model);
};

constexpr auto kModerationFields = [](auto& coder, auto& moderation) {
    // Both nested records go through the category lambda: "categories" as bools and
    // "category_scores" as doubles.
    coder.required("categories", moderation.categories);
    coder.required("category_scores", moderation.categoryScores);
    coder.required("flagged", moderation.flagged);
};

constexpr auto kResultFields = [](auto& coder, auto& result) {
    coder.required("id", result.id);
    coder.required("model", result.model);
    coder.required("results", result.results);
};

} // namespace

void decodeValue(const Json& value, ModerationCategoryValues<bool>& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kCategoryFields);
}

Json encodeValue(const ModerationCategoryValues<bool>& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kCategoryFields);
}

void decodeValue(const Json& value, ModerationCategoryValues<double>& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kCategoryFields);
}

Json encodeValue(const ModerationCategoryValues<double>& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kCategoryFields);
}

void decodeValue(const Json& value, ModerationsQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kQueryFields);
}

Json encodeValue(const ModerationsQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kQueryFields);
}

void decodeValue(const Json& value, ModerationsResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kResultFields);
}

Json encodeValue(const ModerationsResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kResultFields);
}

void decodeValue(const Json& value, ModerationsResult::Moderation& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kModerationFields);
}

Json encodeValue(const ModerationsResult::Moderation& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kModerationFields);
}

} // namespace quillery::ai
