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
// UTF-16 units past a boundary that the cluster rules may look at to place it.
constexpr qsizetype kBoundaryContext = 32;

struct Cluster {
    qsizetype end;     // UTF-16 offset after the cluster
    qsizetype byteEnd; // UTF-8 bytes up to and including it
};

// The first `limit` units of the text without its QR-code markers, matched in any letter case.
// Only "[" folds to "[", so a match starts at one.
QString withoutMarkers(QStringView text, qsizetype limit)
{
    QString result;
    qsizetype copied = 0;
    while (result.size() < limit) {
        // A marker further on than the units still wanted cannot matter.
        const QStringView window = text.first(std::min(text.size(), copied + (limit - result.size())));
        qsizetype marker = window.indexOf(u'[', copied);
        while (marker >= 0 && !text.sliced(marker).startsWith(kMarker, Qt::CaseInsensitive))
            marker = window.indexOf(u'[', marker + 1);
        if (marker < 0) {
            result += window.sliced(copied);
            break;
        }
        result += text.sliced(copied, marker - copied);
        copied = marker + kMarker.size();
    }
    return result;
}

} // namespace

std::optional<QByteArray> prepareQRCodeText(QStringView resultText)
{
    // A text without lone surrogates cannot fail, so nothing past the byte limit matters: every
    // unit takes a byte at least, and the walk looks no further than the limit in units (one more
    // tells whether the text goes on). With a lone surrogate, whether it lies among the first
    // characters decides, so they are all walked. (Removing a marker can pair two lone surrogates;
    // such a text takes the longer road, to the same result.)
    const bool encodable = utf8Length(resultText).has_value();
    const qsizetype walkLimit = kQRCodeTextByteLimit + 1 + kBoundaryContext;
    const QString stripped = withoutMarkers(resultText, encodable ? walkLimit + 1 : resultText.size());
    const QStringView text = stripped;
    const QStringView walked = encodable ? text.first(std::min(text.size(), walkLimit)) : text;

    // Note where each character ends and its running byte count, so that both cuts below need no
    // second look at the text.
    std::vector<Cluster> clusters;
    clusters.reserve(std::size_t(kQRCodeTextCharacterLimit) + kEllipsis.size());
    GraphemeWalker walker(walked);
    qsizetype bytes = 0;
    while (!walker.atEnd() && qsizetype(clusters.size()) < kQRCodeTextCharacterLimit
           && (!encodable || bytes <= kQRCodeTextByteLimit)) {
        const qsizetype start = walker.position();
        const qsizetype end = walker.next();
        const std::optional<qsizetype> length = utf8Length(walked.sliced(start, end - start));
        if (!length)
            return std::nullopt;
        bytes += *length;
        clusters.push_back({end, bytes});
    }
    const qsizetype prefixEnd = clusters.empty() ? 0 : clusters.back().end;
    QString kept = text.first(prefixEnd).toString();
    if (qsizetype(clusters.size()) == kQRCodeTextCharacterLimit && prefixEnd < text.size()) {
        kept += kEllipsis;
        for (qsizetype i = 1; i <= kEllipsis.size(); ++i)
            clusters.push_back({prefixEnd + i, bytes + i});
        bytes += kEllipsis.size();
    }

    if (bytes > kQRCodeTextByteLimit) {
        // The longest run of whole characters from the start that stays within the limit.
        const auto fits = std::partition_point(clusters.begin(), clusters.end(), [](const Cluster& cluster) {
            return cluster.byteEnd <= kQRCodeTextByteLimit;
        });
        const qsizetype keptClusters = fits - clusters.begin();
        kept.truncate(keptClusters == 0 ? 0 : clusters[std::size_t(keptClusters) - 1].end);
        qCDebug(lcMedia) << "->" << keptClusters << "characters,"
                         << (keptClusters == 0 ? 0 : clusters[std::size_t(keptClusters) - 1].byteEnd) << "bytes";
    }
    return encodeUtf8Strictly(kept);
}

} // namespace quillery
