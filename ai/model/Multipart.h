#pragma once

// "multipart/form-data" bodies of the upload requests, byte for byte.

#include "ai/model/RawValues.h"

#include <QByteArray>
#include <QByteArrayView>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillery::ai {

// The value of a text field: a text as it is, an integer in decimal, a double by decimalText()
// ("1.0", "0.2"), a Boolean as "true" or "false", an enumeration case by its raw value
// ("1024x1024", "verbose_json").
class FormValue {
public:
    FormValue(std::string text) : value_(std::move(text)) {}
    FormValue(const char* text) : value_(std::string(text)) {}
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    FormValue(Integer integer) : value_(std::int64_t(integer))
    {
    }
    FormValue(double number) : value_(number) {}
    FormValue(bool flag) : value_(flag) {}
    template <RawTextEnum E>
    FormValue(E value) : value_(std::string(rawValue(value)))
    {
    }

    std::string text() const;

private:
    std::variant<std::string, std::int64_t, double, bool> value_;
};

// An optional field as the value of a text field: absent stays absent.
template <typename T>
std::optional<FormValue> formValue(const std::optional<T>& field)
{
    if (!field)
        return std::nullopt;
    return FormValue(*field);
}

// A file field; no part at all when the file name or the data is absent.
struct MultipartFormFile {
    std::string paramName{};
    std::optional<std::string> fileName{};
    std::optional<QByteArray> fileData{};
    std::string contentType{};
};

// A text field; no part at all when the value is absent.
struct MultipartFormText {
    std::string paramName{};
    std::optional<FormValue> value{};
};

// One field of a form.
struct MultipartFormDataEntry {
    using File = MultipartFormFile;
    using String = MultipartFormText;

    std::variant<File, String> field;

    static MultipartFormDataEntry file(std::string paramName, std::optional<std::string> fileName,
                                       std::optional<QByteArray> fileData, std::string contentType)
    {
        return {File{std::move(paramName), std::move(fileName), std::move(fileData), std::move(contentType)}};
    }
    static MultipartFormDataEntry string(std::string paramName, std::optional<FormValue> value)
    {
        return {String{std::move(paramName), std::move(value)}};
    }
};

// Lays out the entries as a form body: for each entry with a part, "--" boundary CRLF, the
// Content-Disposition line (with "; filename=" for a file, then a Content-Type line), an empty
// line, the value or the file's bytes and CRLF; then "--" boundary "--" CRLF. Nothing is escaped
// or encoded: names, file names and content types are the records' own fixed texts (a debug
// build asserts that they hold no quote or line break), and the boundary must not occur in a
// value, as a fresh UUID does not.
class MultipartFormDataBodyBuilder {
public:
    MultipartFormDataBodyBuilder(QByteArrayView boundary, std::vector<MultipartFormDataEntry> entries)
        : boundary_(boundary.toByteArray()), entries_(std::move(entries))
    {
    }

    // The whole body in one buffer, allocated once: the file bytes are copied once.
    [[nodiscard]] QByteArray build() const;

private:
    QByteArray boundary_;
    std::vector<MultipartFormDataEntry> entries_;
};

// A request record sent as a form: encode(boundary) gives its body for that boundary.
template <typename Record>
concept MultipartFormDataBodyEncodable = requires(const Record& record, QByteArrayView boundary) {
    { record.encode(boundary) } -> std::same_as<QByteArray>;
};

} // namespace quillery::ai
