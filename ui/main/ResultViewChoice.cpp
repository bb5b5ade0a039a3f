#include "ui/main/ResultViewChoice.h"

#include "engine/TextActionSeq.h"

namespace quillery {

ResultMarkers findResultMarkers(QStringView text)
{
    // Looking for the bracket alone runs at memory speed, which matters for results of many
    // megabytes; both markers start with it.
    ResultMarkers found;
    for (qsizetype at = text.indexOf(u'['); at >= 0; at = text.indexOf(u'[', at + 1)) {
        const QStringView rest = text.sliced(at);
        if (rest.startsWith(kQRCodeMarker)) {
            found.qrCode = true;
            break;
        }
        if (rest.startsWith(kImageLinkMarker))
            found.imageLink = true;
    }
    return found;
}

ResultViewKind chooseResultView(bool speechResult, ResultMarkers markers, bool holdsMarkdownToHtml, bool useMonospacedFont)
{
    if (speechResult)
        return ResultViewKind::speech;
    if (markers.qrCode)
        return ResultViewKind::qrCode;
    if (markers.imageLink)
        return ResultViewKind::image;
    if (holdsMarkdownToHtml)
        return ResultViewKind::markdown;
    return useMonospacedFont ? ResultViewKind::monospaced : ResultViewKind::plain;
}

QString speechFailureText(const std::optional<RequestFailed>& failed) { return failed ? failed->failure : QString(); }

} // namespace quillery
