#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace quillery::test {

// The locale this process names, set for the life of a test and put back after: LANG as given
// (unset when null), and LC_ALL and LC_MESSAGES, which would take its place, unset. Child
// processes started meanwhile inherit it.
class ScopedLang {
public:
    explicit ScopedLang(const char* lang)
    {
        for (const char* name : kNames)
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        if (lang)
            qputenv("LANG", lang);
        else
            qunsetenv("LANG");
    }
    ~ScopedLang()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ScopedLang(const ScopedLang&) = delete;
    ScopedLang& operator=(const ScopedLang&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace quillery::test
