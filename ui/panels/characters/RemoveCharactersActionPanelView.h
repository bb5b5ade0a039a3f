#pragma once

#include "actions/characters/TextActionRemoveCharacters.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// Which characters go, with the one further row the rule needs: the characters, the text, or the
// position ("Last:" for the last characters), which only its stepper changes and which shows as
// stored even outside the stepper's range.
class RemoveCharactersActionPanelView final : public TypedOptionsPanel<TextActionRemoveCharacters> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        TextOption{QT_TR_NOOP("Characters"), &Options::charactersForDelete, 155}.shownWhen([](const Options& options) {
            return options.removeCharactersType == RemoveCharactersType::deleteCharacters;
        }),
        TextOption{QT_TR_NOOP("Text"), &Options::afterBeforeText, 155}.shownWhen([](const Options& options) {
            return options.removeCharactersType == RemoveCharactersType::deleteAfterText
                || options.removeCharactersType == RemoveCharactersType::deleteBeforeText;
        }),
        StepperOption{QT_TR_NOOP("Position:"), &Options::position, 1, 1211}.shownWhen([](const Options& options) {
            return options.removeCharactersType == RemoveCharactersType::deleteAfterPosition
                || options.removeCharactersType == RemoveCharactersType::deleteBeforePosition
                || options.removeCharactersType == RemoveCharactersType::lastCharacters;
        }),
    };

    RemoveCharactersActionPanelView(TextActionRemoveCharacters& action, const ScreenContext& context,
                                    QWidget* parent = nullptr);

protected:
    void updateView(const Options& options) override;

private:
    QLabel* positionLabel_ = nullptr;
};

} // namespace quillery
