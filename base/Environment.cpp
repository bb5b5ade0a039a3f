/*
 * Builds the locale, time zone, clock and random source that actions read. fromProcess() takes
 * them from the environment variables, the system zone and entropy, and pinned() fixes them
 * instead. current() builds the process one on its first call if nothing is installed, and
 * install() replaces it. Both hold the same mutex, so an install() before the first current()
 * means the process environment is never read.
 */
#include "base/Environment.h"

#include <QByteArray>
#include <QTimeZone>

#include <cstring>

namespace quillery {

std::shared_ptr<RandomSource> RandomSource::fromEntropy()
{
    std::random_device device;
    // The first draw fills the high 32 bits of the seed and the second is xored into the low ones.
    const std::uint64_t seed = (std::uint64_t(device()) << 32) ^ device();
    return std::make_shared<RandomSource>(seed);
}

std::uint64_t RandomSource::next()
{
    // One generator serves every thread, so each draw holds the lock.
    std::lock_guard lock(mutex_);
    return generator_();
}

std::uint64_t RandomSource::below(std::uint64_t bound)
{
    // With bound 0, bound - 1 would wrap to the largest value and the draw could be any number.
    if (bound == 0)
        return 0;
    std::lock_guard lock(mutex_);
    return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(generator_);
}

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" mean en_US_POSIX in ICU's terms.
icu::Locale localeFromProcess()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QByteArray value = qgetenv(variable);
        if (value.isEmpty())
            continue;
        // The first variable that is set wins, even if it names no usable locale: later ones are
        // not tried.
        const qsizetype cut = value.indexOf('.') >= 0 ? value.indexOf('.') : value.indexOf('@');
        if (cut >= 0)
            value.truncate(cut);
        if (value == "C" || value == "POSIX")
            return icu::Locale("en_US_POSIX");
        return icu::Locale(value.constData());
    }
    return icu::Locale("en_US_POSIX");
}

QString timeZoneFromProcess()
{
    QByteArray tz = qgetenv("TZ");
    // A leading ':' is dropped, so ":UTC" is read as "UTC"; an empty or unknown name falls back to
    // the system zone.
    if (tz.startsWith(':'))
        tz.remove(0, 1);
    if (!tz.isEmpty() && QTimeZone(tz).isValid())
        return QString::fromUtf8(tz);
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

std::shared_ptr<const Environment>& installed()
{
    static std::shared_ptr<const Environment> environment;
    return environment;
}

std::mutex installMutex;

} // namespace

icu::Locale Environment::collationLocale() const
{
    // For "en_US_POSIX", ICU gives language "en" and variant "POSIX", so the variant is checked as
    // well as the language.
    const bool namesNoLanguage = *locale.getLanguage() == '\0' || std::strcmp(locale.getVariant(), "POSIX") == 0;
    return namesNoLanguage ? icu::Locale::getRoot() : locale;
}

std::shared_ptr<const Environment> Environment::fromProcess()
{
    auto environment = std::make_shared<Environment>();
    environment->locale = localeFromProcess();
    environment->timeZoneId = timeZoneFromProcess();
    environment->now = [] { return QDateTime::currentDateTimeUtc(); };
    environment->random = RandomSource::fromEntropy();
    return environment;
}

std::shared_ptr<const Environment> Environment::pinned(const QDateTime& now, std::uint64_t seed)
{
    auto environment = std::make_shared<Environment>();
    environment->locale = icu::Locale("en_US");
    environment->timeZoneId = QStringLiteral("UTC");
    environment->now = [now] { return now; };
    environment->random = std::make_shared<RandomSource>(seed);
    return environment;
}

std::shared_ptr<const Environment> Environment::current()
{
    // Building the environment under the lock keeps two first callers from each building and
    // installing one.
    std::lock_guard lock(installMutex);
    if (!installed())
        installed() = fromProcess();
    return installed();
}

void Environment::install(std::shared_ptr<const Environment> environment)
{
    std::lock_guard lock(installMutex);
    installed() = std::move(environment);
}

} // namespace quillery
