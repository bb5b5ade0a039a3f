/*
 * Declares a panel with six switches, one per markdown construct, built in one call with spacing 8
 * between rows.
 */
#pragma once

#include "actions/formats/TextActionRemoveMarkdown.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// One switch per kind of mark; emphasis stands second here though the action stores it last.
class RemoveMarkdownActionPanelView final : public TypedOptionsPanel<TextActionRemoveMarkdown> {
    Q_OBJECT

public:
    // Row order sets only the on-screen order; each toggle names its own field by member pointer,
    // so reordering rows changes no stored data.
    static constexpr std::tuple rows{
        ToggleOption{QT_TR_NOOP("Remove Headers"), &Options::headers},
        ToggleOption{QT_TR_NOOP("Remove Emphasis (bold, italic)"), &Options::emphasis},
        ToggleOption{QT_TR_NOOP("Remove Lists"), &Options::lists},
        ToggleOption{QT_TR_NOOP("Remove Horizontal Rules"), &Options::horizontalRules},
        ToggleOption{QT_TR_NOOP("Remove Block Quote"), &Options::blockQuote},
        ToggleOption{QT_TR_NOOP("Remove Code Blocks"), &Options::codeBlock},
    };

    RemoveMarkdownActionPanelView(TextActionRemoveMarkdown& action, const ScreenContext& context,
                                  QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        // Every row comes from the rows tuple; nothing else is added.
        buildForm(*this, rows, FormLayout{.spacing = 8});
    }
};

} // namespace quillery
