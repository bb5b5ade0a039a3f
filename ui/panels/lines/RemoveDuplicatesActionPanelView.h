/*
 * A panel for the remove-duplicates action with one picker that chooses between duplicate lines
 * and duplicate words and writes duplicatesType; the form is built once in the constructor, with
 * 10 between rows.
 */
#pragma once

#include "actions/lines/TextActionRemoveDuplicates.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

class RemoveDuplicatesActionPanelView final : public TypedOptionsPanel<TextActionRemoveDuplicates> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Remove"), &Options::duplicatesType, {u"duplicate lines", u"duplicate words"}},
    };

    RemoveDuplicatesActionPanelView(TextActionRemoveDuplicates& action, const ScreenContext& context,
                                    QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 10});
    }
};

} // namespace quillery
