#pragma once

#include <QImage>

namespace quillery {

class AppManager;

// The result commands the screens call, until the application state offers them itself: what
// kind the result is, copying it, moving it into the input and pasting the clipboard.
namespace resulthelpers {

[[nodiscard]] bool lastActionIsTextToSpeech(const AppManager& manager);
[[nodiscard]] bool resultIsPlainText(const AppManager& manager);
// Null while the image of a result cannot be made here.
[[nodiscard]] QImage resultImage(const AppManager& manager);
void copyResults(AppManager& manager);
void replaceInputWithResults(AppManager& manager);
void pasteClipboard(AppManager& manager);
void checkClipboard(AppManager& manager);

} // namespace resulthelpers
} // namespace quillery
