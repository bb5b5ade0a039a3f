#pragma once

#include "actions/formats/TextActionCSVtoMarkdown.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The field delimiter, stored as typed (the run reads "\t" as a tab, as the hint under the label
// says), and whether the first row is the header.
class CSVtoMarkdownTableActionPanelView final : public TypedOptionsPanel<TextActionCSVtoMarkdown> {
    Q_OBJECT

public:
    static constexpr int kDelimiterWidth = 55;

    static constexpr std::tuple rows{
        TextOption{QT_TR_NOOP("Delimiter "), &Options::delimiter, kDelimiterWidth},
        ToggleOption{QT_TR_NOOP("First row as header"), &Options::firstAsHeader},
    };

    CSVtoMarkdownTableActionPanelView(TextActionCSVtoMarkdown& action, const ScreenContext& context,
                                      QWidget* parent = nullptr);
};

} // namespace quillery
