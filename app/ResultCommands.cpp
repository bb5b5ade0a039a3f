/*
 * Carries out the result screens' commands on the current run's result and on the clipboard. Each
 * command reads the result from the RunController and checks for the QR-code or image-link marker
 * to choose between plain text, a decoded image and a QR code. Output goes through the AppServices
 * pasteboard, scheduler and alert presenter; the pasteboard and alert presenter are checked for
 * absence before use. Deferred tasks hold a QPointer, so they do nothing once this object is gone.
 */
#include "app/ResultCommands.h"

#include "app/AppLogging.h"
#include "app/Preferences.h"
#include "app/RunController.h"
#include "media/QRCode.h"
#include "media/QRCodeText.h"
#include "text/Graphemes.h"

#include <QPointer>

namespace quillery {

namespace {

// The image behind an image-link result, null when there is none or its bytes do not decode.
QImage decodedImage(const std::optional<QByteArray>& bytes)
{
    return bytes ? QImage::fromData(*bytes) : QImage();
}

// The text an offer shows: the first kClipboardPreviewLength characters and "..." when longer.
QString clipboardPreview(const QString& text)
{
    // Counts grapheme clusters, not code units, so an accented letter or emoji counts as one
    // character and the cut never splits one. For example, 600 clusters are returned whole, while
    // 601 keep the first 600 and gain "...".
    GraphemeWalker walker(text);
    for (qsizetype i = 0; i < ResultCommands::kClipboardPreviewLength && !walker.atEnd(); ++i)
        walker.next();
    if (walker.atEnd())
        return text;
    qCDebug(lcApp) << "clipboard text of more than" << ResultCommands::kClipboardPreviewLength << "characters";
    return text.first(walker.position()) + QStringLiteral("...");
}

} // namespace

ResultCommands::ResultCommands(const AppServices& services, const Preferences& preferences, RunController& runs,
                               QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences), runs_(runs)
{
}

bool ResultCommands::lastActionIsTextToSpeech() const
{
    return runs_.resultStepType() == TextActionType::textToSpeech;
}

bool ResultCommands::resultIsPlainText() const
{
    const QString result = runs_.resultString();
    return !result.contains(kQRCodeMarker) && !result.contains(kImageLinkMarker);
}

QImage ResultCommands::qrCodeImage(const QString& text) const
{
    // A bare marker leaves nothing to encode: the placeholder says so better than an empty code.
    std::optional<QByteArray> message = prepareQRCodeText(text);
    if (!message || message->isEmpty())
        return QImage();
    const QRCode code(std::move(*message), QRCode::InputCorrection::low,
                      QRCodeAppearance{.color = Qt::black,
                                       .backgroundColor = Qt::white,
                                       .size = QRCodeAppearance::kDefaultSize,
                                       .scale = services_.screenScale});
    return code.image();
}

QImage ResultCommands::resultImage() const
{
    const QString result = runs_.resultString();
    // An image link whose bytes do not decode falls through to the QR code, then to the
    // placeholder.
    if (result.contains(kImageLinkMarker)) {
        if (QImage image = decodedImage(runs_.imageData()); !image.isNull())
            return image;
    }
    if (QImage image = qrCodeImage(result); !image.isNull())
        return image;
    return QImage(ResultCommands::kPlaceholderImage);
}

void ResultCommands::copyResults()
{
    // A speech result or a missing pasteboard copies nothing.
    if (lastActionIsTextToSpeech() || !services_.pasteboard)
        return;
    const QString result = runs_.resultString();
    if (resultIsPlainText()) {
        services_.pasteboard->setText(result);
        return;
    }
    // An image result whose image cannot be made copies nothing rather than the placeholder.
    const QImage image =
        result.contains(kImageLinkMarker) ? decodedImage(runs_.imageData()) : qrCodeImage(result);
    if (!image.isNull())
        services_.pasteboard->setImage(image);
}

void ResultCommands::replaceInputWithResults()
{
    if (lastActionIsTextToSpeech())
        return;
    // Markers are stripped now, so the moved text is the result as it stands at the call, not when
    // the task runs.
    const QString text = TextActionSeq::stripOutputMarkers(runs_.resultString());
    // A zero delay moves the change to a later turn of the main loop; the QPointer makes the task
    // do nothing if this object has been destroyed.
    services_.scheduler->schedule(std::chrono::milliseconds(0), [self = QPointer<ResultCommands>(this), text] {
        if (!self)
            return;
        self->runs_.setInputString(text);
        // A live run of the new input usually publishes before the delay is over; its result
        // must stay.
        const quint64 published = self->runs_.resultPublications();
        // The publication count taken just before tells whether any run published during the
        // delay; the result is emptied only if none did.
        self->services_.scheduler->schedule(kResultClearDelay, [self, published] {
            if (self && self->runs_.resultPublications() == published)
                self->runs_.setResultString(QString());
        });
    });
}

void ResultCommands::checkClipboard()
{
    if (!preferences_.autoLoadClipboard() || !services_.pasteboard)
        return;
    const std::optional<QString> text = services_.pasteboard->text();
    if (!text || *text == runs_.inputString() || *text == runs_.clipboard())
        return;
    // The text is remembered before the offer is shown, so a declined offer is not repeated for
    // the same text.
    runs_.setClipboard(*text);
    // Without an alert presenter, the text is still remembered but never offered.
    if (!services_.alertPresenter)
        return;
    Alert alert{
        .title = QStringLiteral("New clipboard detected"),
        .message = QStringLiteral("Load Clipboard?:\n\"") + clipboardPreview(*text) + u'"',
        .textField = std::nullopt,
        .buttons = {},
    };
    alert.buttons.push_back({.title = QStringLiteral("Load"),
                             .role = AlertButtonRole::Default,
                             .handler = [self = QPointer<ResultCommands>(this)](const std::optional<QString>&) {
                                 if (!self)
                                     return;
                                 // Load defers the paste, and pasteClipboard reads the pasteboard
                                 // again rather than using the previewed text.
                                 self->services_.scheduler->schedule(std::chrono::milliseconds(0), [self] {
                                     if (self)
                                         self->pasteClipboard();
                                 });
                             }});
    alert.buttons.push_back(
        {.title = QStringLiteral("Cancel"), .role = AlertButtonRole::Cancel, .handler = [](const std::optional<QString>&) {}});
    services_.alertPresenter->present(std::move(alert));
}

void ResultCommands::pasteClipboard()
{
    if (!services_.pasteboard)
        return;
    if (const std::optional<QString> text = services_.pasteboard->text())
        runs_.setInputString(*text);
}

} // namespace quillery
