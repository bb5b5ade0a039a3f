#pragma once

#include "actions/dates/TextActionDateConverter.h"
#include "ui/panels/PanelForm.h"

class QToolButton;

namespace quillery {

// What the converter does, the pattern it writes or reads with ("From" when it rewrites dates)
// and, for rewriting, the pattern it writes ("To"); a button shows the pattern symbols. When it is
// first shown it clears the kind's stored "new" flag (never the action's badge) and fills empty
// patterns (the locale's short date and time, and "To"'s own default), running the shared steps
// only if it filled one.
class DateConverterActionPanelView final : public TypedOptionsPanel<TextActionDateConverter> {
    Q_OBJECT

public:
    static constexpr int kFieldWidth = 170;

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Convert"), &Options::dateConverterType,
                     {u"Unix -> Date", u"Date -> Unix time stamp", u"Date format"}},
        TextOption{QT_TR_NOOP("Format"), &Options::format, kFieldWidth},
        TextOption{QT_TR_NOOP("To"), &Options::toFormat, kFieldWidth}.shownWhen([](const Options& options) {
            return options.dateConverterType == DateConverterType::dateFormat;
        }),
    };

    DateConverterActionPanelView(TextActionDateConverter& action, const ScreenContext& context,
                                 QWidget* parent = nullptr);

    // Whether the symbols' popup is open.
    [[nodiscard]] bool showingSheet() const;

protected:
    void onAppear() override;
    void updateView(const Options& options) override;

private:
    QLabel* formatLabel_ = nullptr;
    QToolButton* help_ = nullptr;
};

} // namespace quillery
