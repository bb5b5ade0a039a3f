#pragma once

#include <QDateTime>
#include <QString>

#include <unicode/locid.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>

namespace quillery {

// The random source of the actions' random choices. Thread-safe.
class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed) : generator_(seed) {}
    static std::shared_ptr<RandomSource> fromEntropy();

    std::uint64_t next();
    // Uniform in [0, bound); 0 when bound is 0.
    std::uint64_t below(std::uint64_t bound);

    // A generator for the random choices of one run, seeded once from this source, so that a run
    // drawing millions of numbers does not take the source's lock for each. Draw from it with
    // std::uniform_int_distribution, which is unbiased.
    std::mt19937_64 engineForRun() { return std::mt19937_64(next()); }

private:
    std::mutex mutex_;
    std::mt19937_64 generator_;
};

// Puts [first, last) in a uniformly random order (each order equally likely).
template <typename RandomIt, typename Engine>
void shuffleUniformly(RandomIt first, RandomIt last, Engine& engine)
{
    using Difference = typename std::iterator_traits<RandomIt>::difference_type;
    const Difference count = last - first;
    for (Difference i = count - 1; i > 0; --i) {
        const Difference j = std::uniform_int_distribution<Difference>(0, i)(engine);
        std::iter_swap(first + i, first + j);
    }
}

// Locale, time zone, clock and random source of the actions, set once at start from the process
// environment (LC_ALL, LC_MESSAGES, LANG and TZ). Tests install a pinned one. Case mapping and
// break iteration do not use the locale: they use the root locale.
class Environment {
public:
    icu::Locale locale;
    QString timeZoneId;
    std::function<QDateTime()> now;
    std::shared_ptr<RandomSource> random;

    // The locale whose collation orders texts: `locale`, or the root where the process names no
    // language (C, POSIX or nothing, which `locale` holds as en_US_POSIX for its formats): that
    // locale's collation is ASCII order, every capital before every small letter.
    [[nodiscard]] icu::Locale collationLocale() const;

    static std::shared_ptr<const Environment> fromProcess();
    // en_US, UTC, the given instant and a generator with the given seed.
    static std::shared_ptr<const Environment> pinned(const QDateTime& now, std::uint64_t seed);

    // The installed environment; fromProcess() until something is installed.
    static std::shared_ptr<const Environment> current();
    static void install(std::shared_ptr<const Environment> environment);
};

} // namespace quillery
