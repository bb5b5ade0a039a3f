/*
 * Answers questions about AppManager's current result, and moves the result between itself, the
 * input and the system clipboard.
 */
#include "ui/screens/ResultHelpers.h"

#include "app/AppManager.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quillery::resulthelpers {

bool lastActionIsTextToSpeech(const AppManager& manager)
{
    const TextActionSeqPtr sequence = manager.activeActionsSeq();
    if (!sequence)
        return false;
    const ActionList actions = sequence->actionsArray();
    // False when there is no active sequence or it has no actions.
    return !actions.empty() && actions.back()->type() == TextActionType::textToSpeech;
}

bool resultIsPlainText(const AppManager& manager)
{
    const QString result = manager.resultString();
    // Plain means that neither marker appears anywhere in the result.
    return !result.contains(kQRCodeMarker) && !result.contains(kImageLinkMarker);
}

QImage resultImage(const AppManager&) { return {}; }

void copyResults(AppManager& manager)
{
    // Copies nothing when the last action is text-to-speech or the result carries a QR-code or
    // image-link marker.
    if (lastActionIsTextToSpeech(manager) || !resultIsPlainText(manager))
        return;
    QGuiApplication::clipboard()->setText(manager.resultString());
}

void replaceInputWithResults(AppManager& manager)
{
    if (lastActionIsTextToSpeech(manager))
        return;
    // The output markers are removed before the result becomes the input.
    manager.setInputString(TextActionSeq::stripOutputMarkers(manager.resultString()));
}

void pasteClipboard(AppManager& manager)
{
    const QString text = QGuiApplication::clipboard()->text();
    // A null clipboard text leaves the input unchanged.
    if (!text.isNull())
        manager.setInputString(text);
}

void checkClipboard(AppManager&) {}

} // namespace quillery::resulthelpers
