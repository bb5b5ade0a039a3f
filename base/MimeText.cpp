#include "base/MimeText.h"

#include "base/Utf8.h"

#include <QByteArray>
#include <QMimeData>
#include <QVariant>

namespace quillery {

namespace {

// An entry as the data holds it, before QMimeData turns it into the type asked for: a text set in
// this process is the very QString, another program's data its bytes. retrieveData is protected;
// a member of a derived class may name it to form a pointer to it.
class MimeEntries final : public QMimeData {
public:
    static QVariant entry(const QMimeData& data, const QString& format)
    {
        constexpr auto retrieve = &MimeEntries::retrieveData;
        return (data.*retrieve)(format, QMetaType::fromType<QByteArray>());
    }
};

} // namespace

std::optional<QString> plainTextOf(const QMimeData& data)
{
    for (const QString& format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (!data.hasFormat(format))
            continue;
        const QVariant entry = MimeEntries::entry(data, format);
        if (entry.metaType() == QMetaType::fromType<QString>())
            return entry.toString();
        return decodeUtf8Strictly(entry.toByteArray(), ByteOrderMark::keep);
    }
    // Links (a file copied in a file manager) have a text of their own, which holds no U+FEFF.
    if (data.hasUrls())
        return data.text();
    return std::nullopt;
}

} // namespace quillery
