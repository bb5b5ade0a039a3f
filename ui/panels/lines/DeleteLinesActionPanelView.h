#pragma once

#include "actions/lines/TextActionDeleteLines.h"
#include "ui/panels/PanelForm.h"

class QActionGroup;
class QToolButton;

namespace quillery {

// Which lines go: a menu button that names the current choice in bold, then the text to test or
// the number of lines.
class DeleteLinesActionPanelView final : public TypedOptionsPanel<TextActionDeleteLines> {
    Q_OBJECT

public:
    // The menu's entries in raw-value order; each QAction is named after its case.
    static const QStringList& entryLabels();

    static constexpr std::tuple rows{
        TextOption{QT_TR_NOOP("Text"), &Options::checkText, 160}.shownWhen([](const Options& options) {
            return int(options.deleteLinesType) <= int(DeleteLinesType::notStartingWithText);
        }),
        IntegerOption{QT_TR_NOOP("Lines:"), &Options::lineNumber, 1, 44444412, IntegerOption<Options>::borderless}
            .shownWhen([](const Options& options) {
                return int(options.deleteLinesType) >= int(DeleteLinesType::afterLineNumber);
            }),
    };

    DeleteLinesActionPanelView(TextActionDeleteLines& action, const ScreenContext& context, QWidget* parent = nullptr);

protected:
    void updateView(const Options& options) override;

private:
    QToolButton* menuButton_ = nullptr;
    QActionGroup* entries_ = nullptr;
};

} // namespace quillery
