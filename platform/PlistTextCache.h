#pragma once

#include "base/Utf8.h"

#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillery {

// Short texts that a large property list repeats thousands of times (every key, icon names,
// version texts) become one shared QString each instead of one allocation per occurrence: a list
// of 10^5 workflows is a few hundred megabytes smaller in memory and quicker to convert.
class PlistTextCache {
public:
    QString text(const char* utf8, std::size_t length)
    {
        if (length > kMaxLength)
            return decoded(utf8, length);
        const std::string_view bytes(utf8, length);
        if (const auto found = texts_.find(bytes); found != texts_.end())
            return found->second;
        QString text = decoded(utf8, length);
        // Unique texts (ids) would only fill the cache; once it is full it is only looked into.
        if (texts_.size() < kMaxEntries)
            texts_.emplace(std::string(bytes), text);
        return text;
    }

private:
    // Every character is the user's, a leading U+FEFF too. Bytes that are no UTF-8 (another tool's
    // file) read as before, each malformed sequence as U+FFFD.
    static QString decoded(const char* utf8, std::size_t length)
    {
        const QByteArrayView bytes(utf8, qsizetype(length));
        if (std::optional<QString> text = decodeUtf8Strictly(bytes, ByteOrderMark::keep))
            return *std::move(text);
        QStringDecoder lenient(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return lenient(bytes);
    }

    static constexpr std::size_t kMaxLength = 48;
    static constexpr std::size_t kMaxEntries = 4096;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> texts_;
};

} // namespace quillery
