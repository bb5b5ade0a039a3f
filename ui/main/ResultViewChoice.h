#pragma once

#include "engine/RequestFailed.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quillery {

// Which view shows the current result.
enum class ResultViewKind { speech, qrCode, image, markdown, monospaced, plain };

// Which result markers a text holds anywhere (case-sensitive).
struct ResultMarkers {
    bool qrCode = false;
    bool imageLink = false;
};
// One pass for both markers, which open alike; it stops at a QR-code marker, which decides alone.
[[nodiscard]] ResultMarkers findResultMarkers(QStringView text);

// The first rule that holds decides: speech (the result comes from a Text to Speech step, see
// ResultCommands::lastActionIsTextToSpeech()), a QR code, an image link, a sequence that holds a
// Markdown to HTML action (enabled or not), the monospaced setting, plain text.
[[nodiscard]] ResultViewKind chooseResultView(bool speechResult, ResultMarkers markers, bool holdsMarkdownToHtml,
                                              bool useMonospacedFont);
[[nodiscard]] inline ResultViewKind chooseResultView(bool speechResult, QStringView result, bool holdsMarkdownToHtml,
                                                     bool useMonospacedFont)
{
    return chooseResultView(speechResult, findResultMarkers(result), holdsMarkdownToHtml, useMonospacedFont);
}

// The failure a speech result tells, as the speech views show it, from the result's failed request
// (RunController::resultRequestFailed()); empty when none failed (the audio came, or there is none
// yet).
[[nodiscard]] QString speechFailureText(const std::optional<RequestFailed>& failed);

} // namespace quillery
