// A 64 MB answer from the fake service on loopback: through the client's session, and with a bare
// QNetworkAccessManager on this thread. The session should add nothing but its thread hop: no
// copy of the body.

#include "ai/network/QtHttpSession.h"
#include "tests/support/FakeAIService.h"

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

} // namespace
