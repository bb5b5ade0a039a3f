/*
 * Tests the request builders, which turn a query and an address into an HttpRequest for a key, an
 * optional organisation and a timeout. The multipart builder picks a new boundary on each build
 * and writes it into both the Content-Type header and the encoded body. The JSON builder sets a
 * JSON content type even when it has no body. Headers are compared as ordered lists, so their
 * order is part of what is checked.
 */
#include "ai/client/Requests.h"
#include "ai/model/AudioTranscription.h"
#include "ai/model/Models.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quillery::ai {
namespace {

// Keeps only the header names, in the order the request stores them, so a test can check which
// headers are present and in what order without matching their values.
std::vector<QByteArray> headerNames(const HttpRequest& request)
{
    std::vector<QByteArray> names;
    for (const auto& [name, value] : request.headers)
        names.push_back(name);
    return names;
}

TEST(MultipartFormDataRequest, EachBuildHasItsOwnBoundaryAndTheGivenTimeOut)
{
    AudioTranscriptionQuery query;
    query.file = "audio";
    query.model = "whisper-1";
    const MultipartFormDataRequest<AudioTranscriptionResult> request(
        query, QUrl(QStringLiteral("https://api.example.com:443/v1/audio/transcriptions")));

    const HttpRequest first = request.build(QStringLiteral("sk"), QStringLiteral("org"), 180);
    // Passing std::nullopt for the organisation leaves out the OpenAI-Organization header
    // entirely, as the second expected list shows. It does not produce an empty value.
    const HttpRequest second = request.build(QStringLiteral("sk"), std::nullopt, 120);

    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.timeoutInterval, 180);
    EXPECT_EQ(second.timeoutInterval, 120);
    EXPECT_EQ(headerNames(first), (std::vector<QByteArray>{"Authorization", "Content-Type", "OpenAI-Organization"}));
    EXPECT_EQ(headerNames(second), (std::vector<QByteArray>{"Authorization", "Content-Type"}));

    // An upper-case hexadecimal UUID in 8-4-4-4-12 groups. Lower-case digits would fail this
    // check.
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QByteArray boundaries[2];
    int i = 0;
    for (const HttpRequest* built : {&first, &second}) {
        const QByteArray contentType = *built->header("Content-Type");
        ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary="));
        // The boundary is everything after the prefix. The body must equal the query encoded with
        // exactly this boundary, so the header and the body always name the same separator.
        const QByteArray boundary = contentType.mid(qsizetype(std::strlen("multipart/form-data; boundary=")));
        EXPECT_TRUE(uuid.match(QString::fromLatin1(boundary)).hasMatch()) << boundary.constData();
        ASSERT_TRUE(built->body);
        EXPECT_EQ(*built->body, query.encode(boundary));
        boundaries[i++] = boundary;
    }
    // Two builds of the same request object must not reuse a boundary, so build draws a fresh one
    // on each call.
    EXPECT_NE(boundaries[0], boundaries[1]);
}

TEST(JSONRequest, WithoutBodyStillSaysJSON)
{
    const JSONRequest<ModelsResult> request(QUrl(QStringLiteral("https://api.example.com:443/v1/models")), "GET");
    // An empty key still yields an Authorization header of "Bearer " with a trailing space. The
    // JSON content type is listed first and is kept even though the body is absent.
    const auto built = request.build(QString(), std::nullopt, 120);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->method, "GET");
    EXPECT_EQ(built->timeoutInterval, 120);
    EXPECT_FALSE(built->body);
    EXPECT_EQ(built->headers, (HttpHeaders{{"Content-Type", "application/json"}, {"Authorization", "Bearer "}}));
}

} // namespace
} // namespace quillery::ai
