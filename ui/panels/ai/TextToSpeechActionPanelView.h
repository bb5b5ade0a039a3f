#pragma once

#include "actions/ai/TextActionTextToSpeech.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The speech model, the voice, the speed and, last, the missing-key notice. The speed is shown
// with one decimal and stepped in whole tenths from 0.1 to 1.0, so repeated steps never drift
// away from what is shown. The first show while the kind is new clears its marks just after.
class TextToSpeechActionPanelView final : public TypedOptionsPanel<TextActionTextToSpeech> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Model:"), &Options::speechModel, {u"tts-1", u"tts-1-hd"}, 130},
        PickerOption{QT_TR_NOOP("Voice:"), &Options::voice, {u"Alloy", u"Echo", u"Fable", u"Onyx", u"Nova", u"Shimmer"}, 130},
    };

    // The stepper's range, in tenths.
    static constexpr qint64 kSlowestTenths = 1;
    static constexpr qint64 kFastestTenths = 10;

    TextToSpeechActionPanelView(TextActionTextToSpeech& action, const ScreenContext& context, QWidget* parent = nullptr);

    // The stored speed in whole tenths, as the stepper counts from it; a value that is no number
    // counts as the default.
    [[nodiscard]] static qint64 speedTenths(float speed);
    // "%.1f".
    [[nodiscard]] static QString speedText(float speed);

protected:
    void onAppear() override;
};

} // namespace quillery
