/*
 * Tests the Qt-based HTTP session against a local fake service, a raw socket server and an openssl
 * TLS server. The areas covered are data tasks, stream tasks, image downloads, the rules on which
 * URLs may carry a key, cancellation, shut-down, time-outs, size limits, redirects and certificate
 * checks. Each task is created by the session and then started with resume(); its completion is
 * recorded in a Completions object with the thread it ran on. Through that record the tests also
 * check which thread answered. The fixture builds requests to the fake service, waits on image
 * downloads through a promise, and counts the requests the service saw under a path.
 */
#include "ClientTestSupport.h"

#include "ai/network/QtHttpSession.h"
#include "tests/support/FakeAIService.h"
#include "tests/support/RawHttpServer.h"

#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace quillery::ai {
namespace {

using test::Completions;
using test::FakeAIService;
using test::HttpOutcome;
using test::RawHttpServer;
using test::recordInto;

// A completion may hold the session's last reference (through the services that own it) and let go
// of it on the network thread: the session ends there without waiting for itself.
TEST(QtHttpSessionLifetime, TheLastOwnerMayLetGoInACompletion)
{
    // The session lives in a shared_ptr so the completion can take over its only strong reference.
    auto session = std::make_shared<QtHttpSession>();
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> done = released->get_future();
    // Kept before the call, because session is moved into the lambda within the same call
    // expression.
    QtHttpSession& raw = *session;
    // Port 9 on the loopback refuses the connection at once.
    raw.downloadImage(QUrl(QStringLiteral("http://127.0.0.1:9/picture.png")),
                      [held = std::move(session), released](std::optional<QByteArray>,
                                                            std::optional<ImageDownloadFailure>) mutable {
                          // This drops the last reference on the network thread, so the session is
                          // destroyed from inside its own callback. Its destructor must not wait
                          // on that thread.
                          held.reset();
                          // Signalled only after the reset, so a ready future shows the
                          // destruction returned.
                          released->set_value();
                      });
    // A bounded wait turns a self-deadlock into a failure instead of a hung test run.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

class HttpSessionTest : public testing::Test {
protected:
    // A request to the fake service's base URL plus path, with the given timeoutInterval.
    HttpRequest get(const QString& path, double timeout = 60) const
    {
        HttpRequest request;
        request.url = QUrl(fake.baseURL() + path);
        request.timeoutInterval = timeout;
        return request;
    }

    // The image, or nothing when the download failed.
    std::optional<QByteArray> download(const QUrl& url)
    {
        // The promise is shared with the callback so it outlives this frame if the download ends
        // only after the wait below has given up.
        auto promise = std::make_shared<std::promise<std::optional<QByteArray>>>();
        std::future<std::optional<QByteArray>> result = promise->get_future();
        session.downloadImage(url, [promise](std::optional<QByteArray> image, std::optional<ImageDownloadFailure>) {
            promise->set_value(std::move(image));
        });
        // After 30 seconds without a callback, the test fails and reports no image.
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no end of the download";
            return std::nullopt;
        }
        return result.get();
    }

    // The requests the service received for paths that start with prefix.
    std::size_t requestsUnder(const QByteArray& prefix) const
    {
        // Counts by prefix, so every hop of a redirect chain under one path is included.
        std::size_t count = 0;
        for (const FakeAIService::Request& request : fake.requests())
            count += request.path.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // Declared before the session, so C++ destroys the session first.
    FakeAIService fake;
    QtHttpSession session;
};

// A reply with only a status and a Location header. Tests that need a redirect without a Location
// build the reply by hand.
FakeAIService::Reply redirectTo(const QByteArray& location, int status = 302)
{
    FakeAIService::Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", location);
    return reply;
}

TEST(HttpRequestURL, OnlyHttpsOrLoopbackHttpMayCarryTheKey)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.example.com:443/v1/models", true},
        {"http://127.0.0.1:8080/v1/models", true},
        {"http://[::1]:8080/v1/models", true},
        {"http://localhost/v1/models", true},
        {"http://api.example.com/v1/models", false},
        {"http://127.0.0.2/v1/models", false},
        {"ftp://127.0.0.1/v1/models", false},
        {"file:///etc/passwd", false},
        {"https:///v1/models", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedRequestURL(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

// The client decides without the network library what that library's addresses decide.
TEST(HttpRequestURL, LoopbackHostsAreWhatTheNetworkLibraryCallsLoopback)
{
    // The list mixes loopback spellings, non-loopback neighbours, an empty string and a padded
    // address, to compare the client's own decision with QHostAddress's.
    const char* hosts[] = {"localhost", "LOCALHOST", "127.0.0.1", "127.1", "0x7f.0.0.1", "2130706433", "127.0.0.2",
                           "::1", "0:0:0:0:0:0:0:1", "[::1]", "::ffff:127.0.0.1", "::ffff:7f00:1", "::2", "0.0.0.0",
                           "example.com", "127.0.0.1.example.com", "", " 127.0.0.1"};
    for (const char* host : hosts) {
        const QString text = QString::fromLatin1(host);
        const QHostAddress address(text);
        // The expected answer comes from QHostAddress itself, plus the exact name "localhost".
        // Because that name comparison is case-sensitive, "LOCALHOST" counts only if QHostAddress
        // accepts it.
        const bool loopback = text == u"localhost" || address == QHostAddress(QHostAddress::LocalHost)
                           || address == QHostAddress(QHostAddress::LocalHostIPv6);
        EXPECT_EQ(isLoopbackHost(text), loopback) << host;
    }
}

TEST_F(HttpSessionTest, DeliversBodyStatusAndHeadersOfEveryStatusOnTheNetworkThread)
{
    // Qt flags 401 (even with a challenge) and 500 as errors; the body and status still come.
    FakeAIService::Reply unauthorized = FakeAIService::Reply::json(R"({"error":"no"})", 401);
    // A challenge header on a 401 must still give a normal response rather than a transport error.
    unauthorized.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"x\"");
    fake.setReply("/401", unauthorized);
    fake.setReply("/500", FakeAIService::Reply::json("broken", 500));
    fake.setReply("/200", FakeAIService::Reply::json(""));

    // Each status paired with the body the fake sends, including an empty 200 body that must
    // arrive as an empty array rather than nothing.
    for (const auto& [path, status, body] : {std::tuple{"/401", 401, QByteArray(R"({"error":"no"})")},
                                             std::tuple{"/500", 500, QByteArray("broken")},
                                             std::tuple{"/200", 200, QByteArray("")}}) {
        Completions<HttpOutcome> completions;
        session.dataTask(get(QString::fromLatin1(path)), recordInto(completions))->resume();
        const auto call = completions.single();
        ASSERT_FALSE(call.value.error) << path << call.value.error->description.toStdString();
        ASSERT_TRUE(call.value.response);
        EXPECT_EQ(call.value.response->statusCode, status);
        ASSERT_TRUE(call.value.body);
        EXPECT_EQ(*call.value.body, body);
        // The completion runs on a thread other than the test's.
        EXPECT_NE(call.thread, std::this_thread::get_id());
        EXPECT_EQ(headerValue(call.value.response->headers, "content-type"), "application/json") << path;
    }
}

TEST_F(HttpSessionTest, RefusesToSendTheKeyInTheClear)
{
    Completions<HttpOutcome> completions;
    HttpRequest request;
    // Plain http to a non-loopback host, carrying an Authorization header, is refused before any
    // connection.
    request.url = QUrl(QStringLiteral("http://api.example.com/v1/models"));
    request.headers.emplace_back("Authorization", "Bearer secret");
    session.dataTask(request, recordInto(completions))->resume();
    const auto call = completions.single();
    ASSERT_TRUE(call.value.error);
    EXPECT_EQ(*call.value.error, TransportError::unsupportedURL());
    EXPECT_EQ(call.value.error->description, "unsupported URL");
    EXPECT_FALSE(call.value.response);
}

TEST_F(HttpSessionTest, ConnectionFailureIsATransportErrorWithQtsText)
{
    quint16 closedPort = 0;
    {
        // Binds a free loopback port and closes it at scope end, so the connection below finds
        // nothing listening there.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    Completions<HttpOutcome> completions;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/models").arg(closedPort));
    session.dataTask(request, recordInto(completions))->resume();
    const auto call = completions.single();
    ASSERT_TRUE(call.value.error);
    EXPECT_EQ(call.value.error->kind, TransportError::Kind::network);
    // The description is Qt's own text, so only its presence is checked, not its wording.
    EXPECT_FALSE(call.value.error->description.isEmpty());
    EXPECT_FALSE(call.value.response);
}

TEST_F(HttpSessionTest, CancelAllEndsOnlyTheRequestsResumedBeforeIt)
{
    FakeAIService::Reply held = FakeAIService::Reply::json(R"({"ok":true})");
    // A held reply is not sent until release(), so the request stays running.
    held.hold = true;
    fake.setReply("/held", held);

    Completions<HttpOutcome> earlier;
    Completions<HttpOutcome> later;
    session.dataTask(get(QStringLiteral("/held")), recordInto(earlier))->resume();
    // Waits until the service has the first request, so it is truly running when the cancel comes.
    ASSERT_TRUE(fake.waitForRequests(1));
    // Both calls at once from this thread: the cancel must not reach the request resumed after it.
    session.cancelRunningTasks();
    session.dataTask(get(QStringLiteral("/held")), recordInto(later))->resume();

    const auto cancelled = earlier.single();
    ASSERT_TRUE(cancelled.value.error);
    EXPECT_EQ(*cancelled.value.error, TransportError::cancelled());
    // The cancelled request's connection is dropped, not just its callback.
    EXPECT_TRUE(fake.waitForAbandonedConnections(1));

    ASSERT_TRUE(fake.waitForRequests(2));
    // Both held requests reach the service before the release. Only the later one may answer,
    // because the earlier is already ended.
    fake.release();
    const auto answered = later.single();
    ASSERT_FALSE(answered.value.error);
    EXPECT_EQ(answered.value.response->statusCode, 200);
    // The release does not complete the cancelled task a second time.
    EXPECT_EQ(earlier.calls().size(), 1u);
}

TEST_F(HttpSessionTest, TimeOutAndCancelReadDifferently)
{
    FakeAIService::Reply held = FakeAIService::Reply::json("{}");
    held.hold = true;
    fake.setReply("/held", held);

    Completions<HttpOutcome> timedOut;
    // A timeout of 0.2 against a reply that is never released ends as timedOut, with a description
    // distinct from the cancel's.
    session.dataTask(get(QStringLiteral("/held"), 0.2), recordInto(timedOut))->resume();
    const auto timeout = timedOut.single();
    ASSERT_TRUE(timeout.value.error);
    EXPECT_EQ(*timeout.value.error, TransportError::timedOut());
    EXPECT_EQ(timeout.value.error->description, "The request timed out.");

    Completions<HttpOutcome> cancelled;
    session.dataTask(get(QStringLiteral("/held")), recordInto(cancelled))->resume();
    // Resumed just before the cancel, so this request is among those it ends.
    session.cancelRunningTasks();
    const auto cancel = cancelled.single();
    ASSERT_TRUE(cancel.value.error);
    EXPECT_EQ(cancel.value.error->description, "cancelled");
}

TEST_F(HttpSessionTest, AnAnswerPastTheLimitIsCutOff)
{
    // One byte past kMaxAnswerBytes yields tooLarge with no body at all, not a truncated one.
    fake.setReply("/huge", FakeAIService::Reply::bytes(kMaxAnswerBytes + 1));
    Completions<HttpOutcome> completions;
    session.dataTask(get(QStringLiteral("/huge")), recordInto(completions))->resume();
    const auto call = completions.single();
    ASSERT_TRUE(call.value.error);
    EXPECT_EQ(*call.value.error, TransportError::tooLarge());
    EXPECT_FALSE(call.value.body);
}

TEST_F(HttpSessionTest, ShutDownCompletesEveryTaskOnce)
{
    FakeAIService::Reply held = FakeAIService::Reply::json("{}");
    held.hold = true;
    fake.setReply("/held", held);

    Completions<HttpOutcome> pending;
    for (int i = 0; i < 3; ++i)
        session.dataTask(get(QStringLiteral("/held")), recordInto(pending))->resume();
    ASSERT_TRUE(fake.waitForRequests(3));
    // Created but not resumed. It is kept as a unique_ptr so it can be started after shut-down.
    std::unique_ptr<HttpDataTask> notYetResumed = session.dataTask(get(QStringLiteral("/held")), recordInto(pending));

    session.shutDown();
    // Checked straight after shutDown returns, so the three resumed tasks have already been
    // completed with cancelled by then.
    ASSERT_EQ(pending.calls().size(), 3u);
    for (const auto& call : pending.calls()) {
        ASSERT_TRUE(call.value.error);
        EXPECT_EQ(*call.value.error, TransportError::cancelled());
    }

    // Resumed after shut-down: answered at once, here.
    notYetResumed->resume();
    ASSERT_EQ(pending.calls().size(), 4u);
    EXPECT_EQ(pending.calls().back().thread, std::this_thread::get_id());
    EXPECT_EQ(*pending.calls().back().value.error, TransportError::cancelled());

    fake.release();
    // After the release, no fifth completion arrives within 200 ms: each task completed exactly
    // once.
    EXPECT_FALSE(pending.waitFor(5, std::chrono::milliseconds(200)));
}

// A reader slower than the network gets small packets, and the body waits in the service rather
// than here; a reader that refuses a packet ends the stream as too large, with nothing after it.
TEST_F(HttpSessionTest, AStreamIsHandedOverInSmallPacketsAtTheReadersPace)
{
    // 128 chunks of 256 KiB, 33,554,432 bytes in all, sent with no pause between them.
    constexpr qsizetype kChunk = 256 * 1024;
    fake.setReply("/stream", FakeAIService::Reply::stream(std::vector<QByteArray>(128, QByteArray(kChunk, 'x')),
                                                          std::chrono::milliseconds(0)));
    for (const bool refuseThird : {false, true}) {
        qsizetype received = 0;
        qsizetype largest = 0;
        int packets = 0;
        Completions<std::optional<TransportError>> ends;
        session
            .streamTask(get(QStringLiteral("/stream")),
                        [&](QByteArray packet) {
                            received += packet.size();
                            largest = std::max(largest, packet.size());
                            // The 2 ms sleep per packet makes this reader slower than the local
                            // network.
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                            // In the second run the third packet is refused, which must end the
                            // stream.
                            const bool refuse = refuseThird && ++packets == 3;
                            return refuse ? std::optional(TransportError::tooLarge()) : std::nullopt;
                        },
                        ends.callback())
            ->resume();
        const auto end = ends.single();
        if (refuseThird) {
            EXPECT_EQ(end.value, TransportError::tooLarge());
            // Three packets means nothing was delivered after the refused one.
            EXPECT_EQ(packets, 3);
            continue;
        }
        EXPECT_FALSE(end.value);
        EXPECT_EQ(received, 128 * kChunk);
        // At most 1 MiB reaches the reader in one packet, however far ahead the network is.
        EXPECT_LE(largest, 1024 * 1024);
    }
}

// A head that never ends fails as too large once it passes its limit, however it arrives, and the
// connection closes at once, leaving the server with nearly all of it unsent.
TEST_F(HttpSessionTest, AnEndlessHeadFailsAtItsLimit)
{
    // 64 MiB of head that never ends; the session's limit is met long before it is sent.
    constexpr qint64 kHeadBytes = 64 * 1024 * 1024;
    const struct {
        const char* name;
        RawHttpServer::Source source;
        std::chrono::microseconds pause;
    } cases[] = {
        {"one line", test::endlessHead(kHeadBytes, 64 * 1024), {}},
        {"many lines", test::endlessHead(kHeadBytes, 64 * 1024, 100), {}},
        {"trickled", test::endlessHead(kHeadBytes, 512, 100), std::chrono::microseconds(500)},
    };
    for (const auto& c : cases) {
        // Both task kinds must fail the same way on the same head.
        for (const bool streamed : {false, true}) {
            const std::string label = std::string(c.name) + (streamed ? ", streamed" : "");
            RawHttpServer server(c.source, c.pause);
            HttpRequest request;
            request.url = QUrl(server.baseURL() + QStringLiteral("/v1/chat/completions"));
            // The long timeout makes the failure come from the head limit, not the clock.
            request.timeoutInterval = 120;
            std::optional<TransportError> error;
            if (streamed) {
                int packets = 0;
                Completions<std::optional<TransportError>> ends;
                session
                    .streamTask(request,
                                [&packets](QByteArray) {
                                    ++packets;
                                    return std::optional<TransportError>();
                                },
                                ends.callback())
                    ->resume();
                error = ends.single().value;
                // No packet is handed to a stream reader while the head is still unfinished.
                EXPECT_EQ(packets, 0) << label;
            } else {
                Completions<HttpOutcome> completions;
                session.dataTask(request, recordInto(completions))->resume();
                const auto call = completions.single();
                error = call.value.error;
                EXPECT_FALSE(call.value.response) << label;
            }
            EXPECT_EQ(error, TransportError::tooLarge()) << label;
            const std::optional<RawHttpServer::Outcome> outcome = server.waitForEnd();
            ASSERT_TRUE(outcome) << label;
            EXPECT_TRUE(outcome->clientClosed) << label;
            // The server wrote less than 8 MiB of the 64 MiB, so the client closed soon after the
            // limit.
            EXPECT_LT(outcome->written, kHeadBytes / 8) << label;
        }
    }
}

// Redirects of the service's requests stay with its origin, where the key may go; 307 and 308
// repeat the request, body and key included.
TEST_F(HttpSessionTest, RequestsFollowRedirectsOnlyWithinTheirOrigin)
{
    // A second service on another port is another origin, where the key must not follow.
    FakeAIService elsewhere;
    elsewhere.setReply("/stolen", FakeAIService::Reply::json("{}"));
    // A 307 to the other origin is refused as a network error, and the other service sees no
    // request at all.
    fake.setReply("/away", redirectTo(elsewhere.baseURL().toUtf8() + "/stolen", 307));
    // A relative location with a query stays within the origin and is followed.
    fake.setReply("/moved", redirectTo("/v1/target?x=1", 307));
    fake.setReply("/v1/target", FakeAIService::Reply::json(R"({"ok":true})"));

    HttpRequest request = get(QStringLiteral("/away"));
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer secret"}, {"Content-Type", "application/json"}};
    request.body = QByteArray(R"({"q":1})");
    Completions<HttpOutcome> refused;
    session.dataTask(request, recordInto(refused))->resume();
    const auto refusal = refused.single();
    ASSERT_TRUE(refusal.value.error);
    EXPECT_EQ(refusal.value.error->kind, TransportError::Kind::network);
    EXPECT_TRUE(elsewhere.requests().empty());

    request.url = QUrl(fake.baseURL() + QStringLiteral("/moved"));
    Completions<HttpOutcome> followed;
    session.dataTask(request, recordInto(followed))->resume();
    const auto answer = followed.single();
    ASSERT_FALSE(answer.value.error) << answer.value.error->description.toStdString();
    EXPECT_EQ(answer.value.body, R"({"ok":true})");
    // The last request the fake received is the redirected one. It repeats the method, key and
    // body, with the Host of the same origin.
    const FakeAIService::Request target = fake.requests().back();
    EXPECT_EQ(target.method, "POST");
    EXPECT_EQ(target.path, "/v1/target?x=1");
    EXPECT_EQ(target.header("Authorization"), "Bearer secret");
    EXPECT_EQ(target.header("Host"), QStringLiteral("127.0.0.1:%1").arg(fake.port()).toUtf8());
    EXPECT_EQ(target.body, R"({"q":1})");
}

// TLS is checked against the system's authorities and the address's host name: a certificate no
// authority vouches for is refused, and so is a trusted one made out to another name.
TEST_F(HttpSessionTest, TlsIsVerifiedAgainstTheAuthoritiesAndTheHostName)
{
#ifdef __SANITIZE_THREAD__
    // QProcess starts openssl by a clone that shares this process's memory, which ThreadSanitizer
    // takes for a fork among the session's threads: it ends the program at the next thread or,
    // told not to, stops checking the thread that started the process.
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    // The directory and the key and certificate in it are removed when the test ends.
    const QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("certificate.pem"));
    QProcess make;
    // A self-signed certificate for localhost. The subjectAltName makes the name check below
    // depend on "localhost" alone.
    make.start(QStringLiteral("openssl"),
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=localhost",
                "-addext", "subjectAltName=DNS:localhost", "-days", "1", "-keyout", key, "-out", certificate});
    // Skipped where no working openssl command exists, rather than failing.
    if (!make.waitForFinished(30000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
        GTEST_SKIP() << "the openssl command cannot make a certificate here";
    quint16 port = 0;
    {
        // Binds a free port and releases it for the openssl server to take.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    // Answers every connection with a page about the session, as HTTP/1.0 up to the close.
    QProcess server;
    server.start(QStringLiteral("openssl"), {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert",
                                             certificate, "-key", key, "-www"});
    QByteArray said;
    // openssl prints ACCEPT once it listens, so no fetch starts before the server is ready.
    while (!said.contains("ACCEPT") && server.waitForReadyRead(10000))
        said += server.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ACCEPT")) << said.constData();

    const auto fetch = [&](const char* host) {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://%1:%2/").arg(QLatin1String(host)).arg(port));
        request.timeoutInterval = 20;
        Completions<HttpOutcome> completions;
        session.dataTask(request, recordInto(completions))->resume();
        return completions.single().value;
    };
    // No authority vouches for the self-signed certificate, so the fetch fails as a network error.
    const HttpOutcome untrusted = fetch("localhost");
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->kind, TransportError::Kind::network);

    // The certificate is added as an authority to the process-wide default, which the fetches
    // below use. The original is restored before any assertion can return early and leave it set
    // for later tests.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificates(QSslCertificate::fromPath(certificate));
    QSslConfiguration::setDefaultConfiguration(trusting);
    const HttpOutcome trusted = fetch("localhost");
    const HttpOutcome anotherName = fetch("127.0.0.1");
    QSslConfiguration::setDefaultConfiguration(original);
    server.kill();
    server.waitForFinished();

    ASSERT_FALSE(trusted.error) << trusted.error->description.toStdString();
    EXPECT_EQ(trusted.response->statusCode, 200);
    // The -www server answers with an HTML page about the session.
    EXPECT_TRUE(trusted.body->contains("<HTML>"));
    ASSERT_TRUE(anotherName.error);
    EXPECT_EQ(anotherName.error->kind, TransportError::Kind::network);
}

TEST_F(HttpSessionTest, ImageDownloadFollowsEachRedirectOnceUpToTheLimit)
{
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    FakeAIService::Reply image;
    image.headers.emplace_back("Content-Type", "image/png");
    image.body = png;
    // Chain n: /chain<n>/0 redirects to /chain<n>/1 and so on; /chain<n>/<n> is the image. Every
    // kind of redirect status, relative and absolute locations.
    const int statuses[] = {301, 302, 303, 307, 308};
    // Chains from no redirect at all up to one hop past kMaxImageRedirects.
    for (int hops = 0; hops <= kMaxImageRedirects + 1; ++hops) {
        const QByteArray chain = "/chain" + QByteArray::number(hops) + '/';
        for (int hop = 0; hop < hops; ++hop) {
            const QByteArray next = chain + QByteArray::number(hop + 1);
            // Even hops redirect by relative path and odd hops by absolute URL, with the status
            // cycling through the five. For example, hop 3 of a chain sends a 307 to the absolute
            // URL of hop 4.
            fake.setReply(chain + QByteArray::number(hop),
                          redirectTo(hop % 2 ? fake.baseURL().toUtf8() + next : next, statuses[hop % 5]));
        }
        fake.setReply(chain + QByteArray::number(hops), image);

        const std::optional<QByteArray> downloaded = download(QUrl(fake.baseURL() + QString::fromLatin1(chain + '0')));
        // Within the limit each hop is requested once: hops + 1 requests in all, the last being
        // the image.
        if (hops <= kMaxImageRedirects) {
            EXPECT_EQ(downloaded, png) << hops << " redirects";
            EXPECT_EQ(requestsUnder(chain), std::size_t(hops + 1)) << hops << " redirects";
        } else {
            EXPECT_FALSE(downloaded) << hops << " redirects";
            // Past the limit the final redirect is not followed: kMaxImageRedirects + 1 requests,
            // and no image.
            EXPECT_EQ(requestsUnder(chain), std::size_t(kMaxImageRedirects + 1)) << hops << " redirects";
        }
    }
}

TEST_F(HttpSessionTest, ImageDownloadChecksEveryHop)
{
    FakeAIService::Reply huge;
    huge.headers.emplace_back("Content-Type", "image/png");
    // One byte over kMaxImageBytes, reached through a redirect, must fail on size after the hop.
    huge.body = QByteArray(kMaxImageBytes + 1, 'x');
    fake.setReply("/huge.png", huge);
    fake.setReply("/hop/huge", redirectTo("/huge.png"));
    for (const char* location : {"file:///etc/hostname", "ftp://127.0.0.1/x.png", "data:image/png;base64,iVBORw0KGgo="})
        fake.setReply("/hop/" + QByteArray(location).left(4), redirectTo(location));
    FakeAIService::Reply noLocation;
    noLocation.status = 302;
    // A 302 with no Location header leaves nowhere to go.
    fake.setReply("/hop/nowhere", noLocation);

    for (const char* path : {"/hop/huge", "/hop/file", "/hop/ftp:", "/hop/data", "/hop/nowhere"}) {
        EXPECT_FALSE(download(QUrl(fake.baseURL() + QString::fromLatin1(path)))) << path;
        // Each failing hop itself was requested once, and none was retried.
        EXPECT_EQ(requestsUnder(path), 1u) << path;
    }
}

} // namespace
} // namespace quillery::ai
