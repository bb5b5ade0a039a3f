/*
 * Checks the multipart/form-data bodies built for uploads, byte for byte, with the boundary fixed
 * to "B" so that expected bodies can be assembled from textPart, filePart and kClosing.
 * MultipartFormDataBodyBuilder turns a list of entries into parts followed by a closing delimiter,
 * and each upload query's encode(boundary) yields a body of the same layout. fieldNames recovers
 * the field order from a built body. The tests fix which entries yield no part, how values print
 * as text, and the field order and file names each query uses.
 */
#include "ModelTestSupport.h"

#include "ai/model/AudioTranscription.h"
#include "ai/model/ImageEdits.h"
#include "ai/model/Multipart.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace quillery;
using namespace quillery::ai;
using test::written;

namespace {

// The pieces, each followed by CR LF.
QByteArray crlfLines(std::initializer_list<QByteArrayView> pieces)
{
    // Every piece gets its CR LF, the last included, so a part's value ends with one and the next
    // "--B" starts on a fresh line.
    QByteArray text;
    for (QByteArrayView piece : pieces)
        text += piece.toByteArray() + "\r\n";
    return text;
}

// A text part: the delimiter, the disposition header, the blank line that ends the headers, then
// the value.
QByteArray textPart(const char* name, QByteArrayView value)
{
    return crlfLines({"--B", QByteArray("Content-Disposition: form-data; name=\"") + name + "\"", "", value});
}

// A file part adds the filename to the disposition and a Content-Type header before the blank
// line.
QByteArray filePart(const char* name, const char* fileName, const char* type, QByteArrayView bytes)
{
    return crlfLines({"--B",
                      QByteArray("Content-Disposition: form-data; name=\"") + name + "\"; filename=\"" + fileName + "\"",
                      QByteArray("Content-Type: ") + type, "", bytes});
}

// The closing delimiter, which is also the whole body when no entry yields a part.
const QByteArray kClosing = "--B--\r\n";

// The field names of a body, in order.
QStringList fieldNames(const QByteArray& body)
{
    QStringList names;
    // The leading CR LF means only text at the start of a line can match. static keeps the pattern
    // compiled once for all calls.
    static const QRegularExpression name(QStringLiteral("\r\nContent-Disposition: form-data; name=\"([^\"]*)\""));
    for (const QRegularExpressionMatch& match : name.globalMatch(QString::fromUtf8(body)))
        names << match.captured(1);
    return names;
}

} // namespace

// A string entry with no value, or a file entry missing either its bytes or its file name, is
// dropped, leaving only the closing delimiter.
TEST(MultipartBody, EntriesWithoutAPartAddNothing)
{
    EXPECT_EQ(MultipartFormDataBodyBuilder("B", {}).build(), kClosing);
    const std::vector<MultipartFormDataEntry> nothing = {
        MultipartFormDataEntry::string("a", std::nullopt),
        MultipartFormDataEntry::file("b", "b.png", std::nullopt, "image/png"),
        MultipartFormDataEntry::file("c", std::nullopt, QByteArray("x"), "image/png"),
    };
    EXPECT_EQ(MultipartFormDataBodyBuilder("B", nothing).build(), kClosing);
}

TEST(MultipartBody, LayoutIsByteExact)
{
    // File bytes that hold line breaks, NUL and a delimiter-like line are copied unchanged.
    const QByteArray audio("ID3\0\r\n--B\r\n\xff", 11);
    const std::vector<MultipartFormDataEntry> entries = {
        MultipartFormDataEntry::string("model", "whisper-1"),
        MultipartFormDataEntry::string("absent", std::nullopt),
        MultipartFormDataEntry::file("file", "speech.mp3", audio, "audio/mp3"),
        MultipartFormDataEntry::string("empty", ""),
        MultipartFormDataEntry::file("nothing", "n.bin", QByteArray(), "application/octet-stream"),
    };
    // The absent string is skipped, but an empty string and empty file bytes still give parts,
    // each followed by its CR LF.
    EXPECT_EQ(MultipartFormDataBodyBuilder("B", entries).build(),
              textPart("model", "whisper-1") + filePart("file", "speech.mp3", "audio/mp3", audio) + textPart("empty", "") +
                  filePart("nothing", "n.bin", "application/octet-stream", "") + kClosing);
    // An empty value shows as three CR LFs in a row: the header line's, the blank line's and the
    // value's own.
    EXPECT_TRUE(textPart("empty", "").endsWith("\"\r\n\r\n\r\n"));
}

// FormValue::text prints integers in full, the int64 minimum included. Doubles use their shortest
// round-trip digits, keeping ".0" on whole numbers. Booleans print as true or false, and
// enumerations as their raw text.
TEST(MultipartBody, ValueTexts)
{
    struct Case {
        FormValue value;
        const char* text;
    };
    const Case cases[] = {
        {"é text", "é text"},
        {1, "1"},
        {std::int64_t(-9223372036854775807LL - 1), "-9223372036854775808"},
        {0.2, "0.2"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-2.5, "-2.5"},
        {0.30000001192092896, "0.30000001192092896"},
        {true, "true"},
        {ImagesSize::_1792_1024, "1792x1024"},
        {AudioResponseFormat::verboseJson, "verbose_json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.text(), c.text);
}

TEST(ImageEditsQuery, FormFields)
{
    const QByteArray png("\x89PNG\r\n", 6);
    const ImageEditsQuery minimal{.image = png, .prompt = "a hat"};
    // With only image and prompt set, the image goes out as image.png with type image/png,
    // followed by the prompt part.
    EXPECT_EQ(minimal.encode("B"), filePart("image", "image.png", "image/png", png) + textPart("prompt", "a hat") + kClosing);

    ImageEditsQuery full{.image = png, .prompt = "p", .mask = QByteArray("M"), .model = "dall-e-2", .n = 3,
                         .responseFormat = ImagesResponseFormat::b64_json, .size = ImagesSize::_1792_1024, .user = "u"};
    const QByteArray body = full.encode("B");
    // The order checked here is file parts first, then model, response_format and user, then
    // prompt, n and size. Reordering fields in encode breaks this expectation.
    EXPECT_EQ(fieldNames(body),
              (QStringList{"image", "mask", "model", "response_format", "user", "prompt", "n", "size"}));
    EXPECT_TRUE(body.contains(filePart("image", "image.png", "image/png", png) + filePart("mask", "mask.png", "image/png", "M")));
    for (const QByteArray& part : {textPart("n", "3"), textPart("size", "1792x1024"), textPart("response_format", "b64_json")})
        EXPECT_TRUE(body.contains(part)) << part.toStdString();

    // The same record under another boundary differs only in the boundary.
    QByteArray other = full.encode("0F1E2D3C-0000-4000-8000-00000000ABCD");
    // replace changes other in place and returns it. Swapping the long boundary for "B" gives the
    // same bytes, so the boundary appears only on delimiter lines.
    EXPECT_EQ(other.replace("0F1E2D3C-0000-4000-8000-00000000ABCD", "B"), body);
    static_assert(MultipartFormDataBodyEncodable<ImageEditsQuery>);
}

TEST(ImageVariationsQuery, FormFields)
{
    // size here is free text rather than an ImagesSize, and it is written as given, non-ASCII
    // character included.
    const ImageVariationsQuery query{.image = QByteArray("I"), .model = "m", .n = 2,
                                     .responseFormat = ImagesResponseFormat::url, .size = "Huge\u00d7", .user = "u"};
    const QByteArray body = query.encode("B");
    EXPECT_EQ(fieldNames(body), (QStringList{"image", "model", "response_format", "user", "n", "size"}));
    EXPECT_TRUE(body.contains(textPart("response_format", "url") + textPart("user", "u") + textPart("n", "2") +
                              textPart("size", "Huge\u00d7") + kClosing));
}

TEST(AudioTranscriptionQuery, FormFields)
{
    const AudioTranscriptionQuery minimal{.file = QByteArray("RIFF"), .fileType = AudioFileType::wav, .model = "whisper-1"};
    // The file name and content type come from fileType: wav gives speech.wav and audio/wav.
    EXPECT_EQ(minimal.encode("B"),
              filePart("file", "speech.wav", "audio/wav", "RIFF") + textPart("model", "whisper-1") + kClosing);

    AudioTranscriptionQuery full{.file = QByteArray("A"), .fileType = AudioFileType::m4a, .model = "whisper-1",
                                 .prompt = "p", .temperature = 0.0, .language = "de",
                                 .responseFormat = AudioResponseFormat::srt};
    const QByteArray body = full.encode("B");
    EXPECT_EQ(fieldNames(body), (QStringList{"file", "model", "prompt", "temperature", "language", "response_format"}));
    // m4a gives the name speech.mp4 and the type audio/mp4.
    EXPECT_TRUE(body.startsWith(filePart("file", "speech.mp4", "audio/mp4", "A")));
    // temperature 0.0 is set rather than absent, so it is written, as "0.0" in the form text; the
    // JSON written next shows it as 0, with the camelCase keys fileType and responseFormat.
    EXPECT_TRUE(body.contains(textPart("temperature", "0.0") + textPart("language", "de") + textPart("response_format", "srt")));

    // Only the form uses the upload extension.
    EXPECT_EQ(written(full),
              R"({"file":"QQ==","fileType":"m4a","model":"whisper-1","responseFormat":"srt","prompt":"p","temperature":0,"language":"de"})");

    // mpga gives speech.mp3 and audio/mp3. A translation lists its fields in its own order, with
    // temperature last.
    AudioTranslationQuery translation{.file = QByteArray("A"), .fileType = AudioFileType::mpga, .model = "whisper-1",
                                      .responseFormat = AudioResponseFormat::verboseJson, .prompt = "p", .temperature = 0.2};
    const QByteArray translated = translation.encode("B");
    EXPECT_EQ(fieldNames(translated), (QStringList{"file", "model", "prompt", "response_format", "temperature"}));
    EXPECT_TRUE(translated.startsWith(filePart("file", "speech.mp3", "audio/mp3", "A")));
    EXPECT_TRUE(translated.contains(textPart("response_format", "verbose_json") + textPart("temperature", "0.2")));
}
