/*
 * Lays out a multipart/form-data body in two passes over the same writing code. The first pass
 * uses a writer with no buffer and only counts bytes; the second writes into a buffer reserved to
 * that count. Text values are turned into strings once, before either pass, so both passes see
 * identical lengths. An entry whose value, file name or data is absent produces no part.
 */
#include "ai/model/Multipart.h"

#include "ai/model/Coding.h"

#include <QtGlobal>

#include <string_view>

namespace quillery::ai {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDisposition = "Content-Disposition: form-data; name=\"";
constexpr std::string_view kFileName = "\"; filename=\"";
constexpr std::string_view kContentType = "Content-Type: ";

// Called only inside Q_ASSERT_X, which a release build compiles out, hence [[maybe_unused]]. A
// content type may hold quotes because it is not written inside a quoted string; names and file
// names may not.
[[maybe_unused]] bool isHeaderSafe(std::string_view text, bool quoteAllowed)
{
    return text.find_first_of(quoteAllowed ? "\r\n" : "\r\n\"") == std::string_view::npos;
}

// Appends the pieces of a body; measuring first and writing second go through the same code,
// so the buffer is allocated exactly once.
class BodyWriter {
public:
    // A null buffer makes the writer count only; every append still adds to size_.
    explicit BodyWriter(QByteArray* out) : out_(out) {}

    void appendText(std::string_view text)
    {
        if (out_)
            out_->append(text.data(), qsizetype(text.size()));
        size_ += qsizetype(text.size());
    }
    void appendBytes(QByteArrayView bytes)
    {
        if (out_)
            out_->append(bytes);
        size_ += bytes.size();
    }

    qsizetype size() const { return size_; }

private:
    QByteArray* out_;
    qsizetype size_ = 0;
};

void writeBoundaryLine(BodyWriter& writer, QByteArrayView boundary)
{
    writer.appendText("--");
    writer.appendBytes(boundary);
    writer.appendText(kCrLf);
}

// valueText comes from build() already turned to text, so this overload converts nothing itself.
void writePart(BodyWriter& writer, QByteArrayView boundary, const MultipartFormDataEntry::String& entry,
               const std::string& valueText)
{
    Q_ASSERT_X(isHeaderSafe(entry.paramName, false), "MultipartFormDataBodyBuilder", "unsafe field name");
    writeBoundaryLine(writer, boundary);
    writer.appendText(kDisposition);
    writer.appendText(entry.paramName);
    writer.appendText("\"");
    writer.appendText(kCrLf);
    writer.appendText(kCrLf);
    writer.appendText(valueText);
    writer.appendText(kCrLf);
}

// Dereferences fileName and fileData, so the caller must first check that both are present, as
// build() does.
void writePart(BodyWriter& writer, QByteArrayView boundary, const MultipartFormDataEntry::File& entry)
{
    Q_ASSERT_X(isHeaderSafe(entry.paramName, false) && isHeaderSafe(*entry.fileName, false) &&
                   isHeaderSafe(entry.contentType, true),
               "MultipartFormDataBodyBuilder", "unsafe field name, file name or content type");
    writeBoundaryLine(writer, boundary);
    writer.appendText(kDisposition);
    writer.appendText(entry.paramName);
    writer.appendText(kFileName);
    writer.appendText(*entry.fileName);
    writer.appendText("\"");
    writer.appendText(kCrLf);
    writer.appendText(kContentType);
    writer.appendText(entry.contentType);
    writer.appendText(kCrLf);
    writer.appendText(kCrLf);
    writer.appendBytes(*entry.fileData);
    writer.appendText(kCrLf);
}

} // namespace

// The constructor already turned an enumeration case into its raw text, so only four alternatives
// remain to visit.
std::string FormValue::text() const
{
    struct Visitor {
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::int64_t integer) const { return std::to_string(integer); }
        std::string operator()(double number) const { return decimalText(number); }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    };
    return std::visit(Visitor{}, value_);
}

QByteArray MultipartFormDataBodyBuilder::build() const
{
    // The value texts are made once and used by both passes.
    std::vector<std::string> valueTexts(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (const auto* field = std::get_if<MultipartFormDataEntry::String>(&entries_[i].field); field && field->value)
            valueTexts[i] = field->value->text();
    }

    // Captures valueTexts by reference, so both calls write the same texts and skip the same
    // entries.
    const auto writeBody = [&](BodyWriter& writer) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (const auto* field = std::get_if<MultipartFormDataEntry::String>(&entries_[i].field)) {
                if (field->value)
                    writePart(writer, boundary_, *field, valueTexts[i]);
            } else {
                const auto& file = std::get<MultipartFormDataEntry::File>(entries_[i].field);
                if (file.fileName && file.fileData)
                    writePart(writer, boundary_, file);
            }
        }
        // The closing delimiter is written even when no entry makes a part: boundary "b" with no
        // parts gives the 7 bytes "--b--\r\n".
        writer.appendText("--");
        writer.appendBytes(boundary_);
        writer.appendText("--");
        writer.appendText(kCrLf);
    };

    BodyWriter measure(nullptr);
    writeBody(measure);
    QByteArray body;
    body.reserve(measure.size());
    BodyWriter writer(&body);
    writeBody(writer);
    // Holds only if both passes appended the same pieces; reserve() made the single allocation.
    Q_ASSERT(body.size() == measure.size());
    return body;
}

} // namespace quillery::ai
