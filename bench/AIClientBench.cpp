// A 64 MB answer from the fake service on loopback: through the client's session, and with a bare
// QNetworkAccessManager on this thread. The session should add nothing but its thread hop: no
// copy of the body. And a server whose head never ends (64 MB of one header): the process's CPU
// time until the session gives up, which should be that of reading the head's limit, not the 64 MB.

#include "ai/network/QtHttpSession.h"
#include "tests/support/FakeAIService.h"
#include "tests/support/RawHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <future>
#include <memory>

using namespace quillery;

namespace {

constexpr qsizetype kAnswerBytes = 64 * 1024 * 1024;

// The network needs an application object; the other benchmarks run without one, so it lives only
// as long as one benchmark run.
class ScopedApplication {
public:
    ScopedApplication()
    {
        if (!QCoreApplication::instance())
            application_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }

private:
    int argc_ = 1;
    char name_[15] = "quillery_bench";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
};

void BM_QtHttpSessionLargeAnswer(benchmark::State& state)
{
    const ScopedApplication application;
    test::FakeAIService fake;
    fake.setReply("/big", test::FakeAIService::Reply::bytes(kAnswerBytes));
    ai::QtHttpSession session;
    ai::HttpRequest request;
    request.url = QUrl(fake.baseURL() + QStringLiteral("/big"));
    for (auto _ : state) {
        std::promise<qsizetype> received;
        session
            .dataTask(request,
                      [&received](std::optional<QByteArray> body, std::optional<ai::HttpResponse>,
                                  std::optional<ai::TransportError>) { received.set_value(body ? body->size() : -1); })
            ->resume();
        if (received.get_future().get() != kAnswerBytes)
            state.SkipWithError("short answer");
    }
    state.SetBytesProcessed(state.iterations() * kAnswerBytes);
}
BENCHMARK(BM_QtHttpSessionLargeAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareNetworkAccessManagerLargeAnswer(benchmark::State& state)
{
    const ScopedApplication application;
    test::FakeAIService fake;
    fake.setReply("/big", test::FakeAIService::Reply::bytes(kAnswerBytes));
    QNetworkAccessManager manager;
    const QNetworkRequest request(QUrl(fake.baseURL() + QStringLiteral("/big")));
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->readAll().size() != kAnswerBytes)
            state.SkipWithError("short answer");
        delete reply;
    }
    state.SetBytesProcessed(state.iterations() * kAnswerBytes);
}
BENCHMARK(BM_BareNetworkAccessManagerLargeAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtHttpSessionEndlessHead(benchmark::State& state)
{
    const ScopedApplication application;
    ai::QtHttpSession session;
    for (auto _ : state) {
        test::RawHttpServer server(test::endlessHead(kAnswerBytes, 64 * 1024));
        ai::HttpRequest request;
        request.url = QUrl(server.baseURL() + QStringLiteral("/v1/chat/completions"));
        request.timeoutInterval = 300;
        std::promise<std::optional<ai::TransportError>> ended;
        session
            .dataTask(request, [&ended](std::optional<QByteArray>, std::optional<ai::HttpResponse>,
                                        std::optional<ai::TransportError> error) { ended.set_value(std::move(error)); })
            ->resume();
        const std::optional<ai::TransportError> error = ended.get_future().get();
        if (!error)
            state.SkipWithError("the endless head was taken for an answer");
        const std::optional<test::RawHttpServer::Outcome> outcome = server.waitForEnd();
        state.counters["sent_MB"] = outcome ? double(outcome->written) / (1024 * 1024) : -1;
    }
}
BENCHMARK(BM_QtHttpSessionEndlessHead)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

} // namespace
