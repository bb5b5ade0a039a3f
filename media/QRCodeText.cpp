#include "media/QRCodeText.h"

#include "base/Utf8.h"
#include "media/MediaLogging.h"
#include "text/Graphemes.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace quillery {

namespace {

constexpr QStringView kMarker = u"[<_QR-Code_>]";
constexpr QStringView kEllipsis = u"...";

struct Cluster {
    qsizetype end;       // UTF-16 offset after the cluster
    qsizetype byteEnd;   // UTF-8 bytes up to and including it
};

} // namespace

std::optional<QByteArray> prepareQRCodeText(QStringView resultText)
{
    QString text = resultText.toString();
    text.remove(kMarker.toString(), Qt::CaseInsensitive);

    // Walk at most one cluster past the limit, noting where each ends and its running byte count,
    // so that both cuts below need no second look at the text.
    std::vector<Cluster> clusters;
    clusters.reserve(std::size_t(kQRCodeTextCharacterLimit) + kEllipsis.size());
    GraphemeWalker walker(text);
    qsizetype bytes = 0;
    bool tooLong = false;
    while (!walker.atEnd()) {
        if (qsizetype(clusters.size()) == kQRCodeTextCharacterLimit) {
            tooLong = true;
            break;
        }
        const qsizetype start = walker.position();
        const qsizetype end = walker.next();
        const std::optional<qsizetype> length = utf8Length(QStringView(text).sliced(start, end - start));
        if (!length)
            return std::nullopt;
        bytes += *length;
        clusters.push_back({end, bytes});
    }
    if (tooLong) {
        text.truncate(clusters.back().end);
        const qsizetype kept = text.size();
        text += kEllipsis;
        for (qsizetype i = 1; i <= kEllipsis.size(); ++i)
            clusters.push_back({kept + i, bytes + i});
        bytes += kEllipsis.size();
    }

    if (bytes > kQRCodeTextByteLimit) {
        // The longest run of whole clusters from the start that stays within the limit.
        const auto fits = std::partition_point(clusters.begin(), clusters.end(), [](const Cluster& cluster) {
            return cluster.byteEnd <= kQRCodeTextByteLimit;
        });
        const qsizetype keptClusters = fits - clusters.begin();
        text.truncate(keptClusters == 0 ? 0 : clusters[std::size_t(keptClusters) - 1].end);
        bytes = keptClusters == 0 ? 0 : clusters[std::size_t(keptClusters) - 1].byteEnd;
        qCDebug(lcMedia) << "->" << keptClusters << "characters," << bytes << "bytes";
    }
    return encodeUtf8Strictly(text);
}

} // namespace quillery
