#pragma once

#include "app/AppServices.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>

namespace quillery {

class Preferences;
class RunController;

// What the result screens do with the result and the clipboard: copy it, move it into the input,
// draw its QR code or image, and offer a new clipboard text as input. Main thread.
class ResultCommands : public QObject {
    Q_OBJECT

public:
    // How long a result moved into the input stays before it is emptied.
    static constexpr std::chrono::milliseconds kResultClearDelay{200};
    // Characters of a clipboard text shown in its offer.
    static constexpr qsizetype kClipboardPreviewLength = 600;
    // The picture shown where a result image cannot be made.
    static inline const QString kPlaceholderImage = QStringLiteral(":/nilImage.png");

    ResultCommands(const AppServices& services, const Preferences& preferences, RunController& runs,
                   QObject* parent = nullptr);

    // Whether the result comes from a Text to Speech step (RunController::resultStepType()): in the
    // run that gave the result shown, the sequence's last enabled step, or the speech step of a
    // workflow that it calls last, however deep. The result screens then show the speech player,
    // and Copy, Replace input and Share treat the result as speech.
    bool lastActionIsTextToSpeech() const;
    // Whether the result holds neither the QR-code nor the image-link marker.
    bool resultIsPlainText() const;
    // The QR code of a result text (see prepareQRCodeText): black on white, 500 × 500 points at
    // the screen scale, correction level L. Null when nothing is left to encode, or the text cannot
    // be encoded or does not fit.
    QImage qrCodeImage(const QString& text) const;
    // The image of an image-link result when its bytes decode, else the QR code of the result,
    // else the placeholder picture. Never null.
    QImage resultImage() const;
    // Copies the result: the text of a plain result, the image of an image-link or QR result
    // (nothing when that image cannot be made). Nothing after a speech action.
    void copyResults();
    // Moves the result, without its markers, into the input on the next turn of the main loop,
    // then empties the result kResultClearDelay later unless a run has published one since.
    // Nothing after a speech action.
    void replaceInputWithResults();
    // When the app becomes active: offers a new clipboard text as input, once per text, unless it
    // is the input already or automatic loading is off.
    void checkClipboard();
    // Takes the clipboard's text as it is now as the input; nothing when it holds no text.
    void pasteClipboard();

private:
    const AppServices& services_;
    const Preferences& preferences_;
    RunController& runs_;
};

} // namespace quillery
