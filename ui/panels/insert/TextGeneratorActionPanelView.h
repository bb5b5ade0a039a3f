#pragma once

#include "actions/insert/TextActionTextGenerator.h"
#include "ui/panels/PanelForm.h"

class QPushButton;

namespace quillery {

// What is generated, where it goes and how many items, the switch that kind uses, and behind
// "More options" (paragraphs and sentences only) the bounds of words per sentence and sentences
// per paragraph. Whether the bounds are open is the panel's own state: the button edits nothing,
// and the state lasts while the panel does, across changes of kind.
//
// Each pair's steppers bound each other: the minimum runs from 1 to the stored maximum, the
// maximum from the stored minimum to its ceiling. A stored pair outside that (an imported 20 and
// 10) widens each range to hold its own value instead of inverting it; showing writes nothing.
class TextGeneratorActionPanelView final : public TypedOptionsPanel<TextActionTextGenerator> {
    Q_OBJECT

public:
    static constexpr qint64 kMaxWordsCeiling = 1218;
    static constexpr qint64 kMaxSentencesCeiling = 1210;

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Generate"), &Options::generatorType,
                     {u"paragraphs", u"sentences", u"words", u"characters"}},
        Divider<Options>{},
        PickerOption{QT_TR_NOOP("Position"), &Options::positionType,
                     {u"After last line", u"Append to last line", u"Insert to first line", u"Replace input",
                      u"Append to every line"}},
        Divider<Options>{},
        IntegerOption{QT_TR_NOOP("Items:"), &Options::numberOfElements, 1, 44444412, IntegerOption<Options>::borderless},
        Divider<Options>{},
        ToggleOption{QT_TR_NOOP("New line"), &Options::newLineAfterEveryItem}.shownWhen([](const Options& options) {
            return options.generatorType != TextGeneratorType::characters;
        }),
        Gap<Options>{10}.shownWhen(
            [](const Options& options) { return options.generatorType == TextGeneratorType::characters; }),
        ToggleOption{QT_TR_NOOP("Break Characters In Words"), &Options::breakCharactersInWords}.shownWhen(
            [](const Options& options) { return options.generatorType == TextGeneratorType::characters; }),
    };

    // The bounds, inside the box that "More options" opens; the initial ranges are replaced at
    // every refresh.
    static constexpr std::tuple boundRows{
        Divider<Options>{},
        StepperOption{QT_TR_NOOP("Min sentences words:"), &Options::minWordPerSentence, 1, kMaxWordsCeiling},
        Divider<Options>{},
        StepperOption{QT_TR_NOOP("Max sentences words:"), &Options::maxWordPerSentence, 1, kMaxWordsCeiling},
        Divider<Options>{}.shownWhen(
            [](const Options& options) { return options.generatorType == TextGeneratorType::paragraph; }),
        StepperOption{QT_TR_NOOP("Min sentences:"), &Options::minSentencesPerParagraph, 1, kMaxSentencesCeiling}
            .shownWhen([](const Options& options) { return options.generatorType == TextGeneratorType::paragraph; }),
        Divider<Options>{}.shownWhen(
            [](const Options& options) { return options.generatorType == TextGeneratorType::paragraph; }),
        StepperOption{QT_TR_NOOP("Max sentences:"), &Options::maxSentencesPerParagraph, 1, kMaxSentencesCeiling}
            .shownWhen([](const Options& options) { return options.generatorType == TextGeneratorType::paragraph; }),
    };

    TextGeneratorActionPanelView(TextActionTextGenerator& action, const ScreenContext& context,
                                 QWidget* parent = nullptr);

    [[nodiscard]] bool viewAdvancedOptions() const { return viewAdvancedOptions_; }

protected:
    void updateView(const Options& options) override;

private:
    void toggleAdvancedOptions();

    bool viewAdvancedOptions_ = false;
    QWidget* bounds_ = nullptr;
    QWidget* moreRow_ = nullptr;
    QPushButton* moreButton_ = nullptr;
    Stepper* minWords_ = nullptr;
    Stepper* maxWords_ = nullptr;
    Stepper* minSentences_ = nullptr;
    Stepper* maxSentences_ = nullptr;
};

} // namespace quillery
