// The keyring module: the desktop keyring on the keyring library, built apart so that the library
// (with D-Bus and its own dependencies) loads only when a secret is asked for.

#include "platform/KeyringModule.h"

#include "base/LoadableModule.h"
#include "platform/Logging.h"

#include <QObject>

#include <qt6keychain/keychain.h>

#include <memory>

namespace quillery {

namespace {

class DesktopKeyring final : public Keyring {
public:
    explicit DesktopKeyring(QString service) : service_(std::move(service)) {}

    void read(const QString& name, ReadDone done) override
    {
        auto* job = new QKeychain::ReadPasswordJob(service_);
        prepare(*job, name);
        QObject::connect(job, &QKeychain::Job::finished, &context_, [done = std::move(done)](QKeychain::Job* finished) {
            const Result result = resultOf(*finished);
            done(result, result == Result::Ok ? static_cast<QKeychain::ReadPasswordJob*>(finished)->textData() : QString());
        });
        job->start();
    }

    void write(const QString& name, const QString& secret, Done done) override
    {
        auto* job = new QKeychain::WritePasswordJob(service_);
        prepare(*job, name);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished, &context_,
                         [done = std::move(done)](QKeychain::Job* finished) { done(resultOf(*finished)); });
        job->start();
    }

    void remove(const QString& name, Done done) override
    {
        auto* job = new QKeychain::DeletePasswordJob(service_);
        prepare(*job, name);
        QObject::connect(job, &QKeychain::Job::finished, &context_,
                         [done = std::move(done)](QKeychain::Job* finished) { done(resultOf(*finished)); });
        job->start();
    }

private:
    static void prepare(QKeychain::Job& job, const QString& name)
    {
        job.setAutoDelete(true);
        // Our own fallback is the private settings file; never the library's plain-text one.
        job.setInsecureFallback(false);
        job.setKey(name);
    }

    static Result resultOf(const QKeychain::Job& job)
    {
        switch (job.error()) {
        case QKeychain::NoError:
            return Result::Ok;
        case QKeychain::EntryNotFound:
            return Result::NotFound;
        default:
            qCDebug(lcPlatform, "Keyring request for %s failed: %s", qUtf8Printable(job.key()),
                    qUtf8Printable(job.errorString()));
            return Result::Unavailable;
        }
    }

    QString service_;
    // Answers arriving after the keyring is gone are dropped with it.
    QObject context_;
};

std::unique_ptr<Keyring> makeDesktopKeyring(const QString& service)
{
    return std::make_unique<DesktopKeyring>(service);
}

constexpr KeyringModuleTable kTable{KeyringModuleTable::kVersion, &makeDesktopKeyring};

} // namespace

} // namespace quillery

QUILLERY_MODULE_ENTRY(quillery::kTable)
