#pragma once

#include <QString>
#include <QStringView>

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

// The failure a speech result tells, without its marker, as the speech views show it; empty when
// the result is no failure (the audio came, or there is none yet).
[[nodiscard]] QString speechFailureText(const QString& result);

} // namespace quillery
