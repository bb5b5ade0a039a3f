#pragma once

#include "ai/model/Coding.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

namespace quillery::test {

// The record's compact JSON, or the failure as "error at PATH: DESCRIPTION".
template <typename T>
QByteArray written(const T& record)
{
    const ai::EncodeResult result = ai::encode(record);
    if (!result)
        return QByteArray::fromStdString("error at " + ai::pathText(result.error().codingPath) + ": " +
                                          result.error().description);
    return *result;
}

inline std::string kindName(ai::DecodingError::Kind kind)
{
    switch (kind) {
    case ai::DecodingError::Kind::keyNotFound:
        return "keyNotFound";
    case ai::DecodingError::Kind::valueNotFound:
        return "valueNotFound";
    case ai::DecodingError::Kind::typeMismatch:
        return "typeMismatch";
    case ai::DecodingError::Kind::dataCorrupted:
        return "dataCorrupted";
    }
    return "?";
}

// "ok" when the text reads as the record, else "KIND at PATH" ("keyNotFound at usage.total_tokens").
template <typename T>
std::string readOutcome(const char* json)
{
    const ai::DecodeResult<T> result = ai::decode<T>(QByteArrayView(json));
    if (result)
        return "ok";
    return kindName(result.error().kind) + " at " + ai::pathText(result.error().codingPath);
}

// The record read from text that must be readable.
template <typename T>
T readOrFail(const char* json)
{
    ai::DecodeResult<T> result = ai::decode<T>(QByteArrayView(json));
    if (!result)
        ADD_FAILURE() << json << ": " << kindName(result.error().kind) << " at "
                      << ai::pathText(result.error().codingPath) << ": " << result.error().description;
    return result ? std::move(result).value() : T{};
}

// The record written and read back.
template <typename T>
T roundTripped(const T& record)
{
    const ai::EncodeResult bytes = ai::encode(record);
    if (!bytes) {
        ADD_FAILURE() << "not written: " << bytes.error().description;
        return T{};
    }
    ai::DecodeResult<T> result = ai::decode<T>(QByteArrayView(*bytes));
    if (!result) {
        ADD_FAILURE() << "not read back: " << result.error().description << " in " << bytes->toStdString();
        return T{};
    }
    return std::move(result).value();
}

} // namespace quillery::test
