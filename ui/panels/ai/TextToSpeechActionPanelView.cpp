/*
 * Builds the speech panel: model and voice pickers with labels of the shared speech width, then a
 * speed row of a value label and a stepper over 1 to 10 tenths, then the missing-key notice.
 * Stepping writes the tenths divided by ten into the speed option. Each refresh sets both the
 * stepper and the label back from the stored speed.
 */
#include "ui/panels/ai/TextToSpeechActionPanelView.h"

#include "ui/panels/ai/AIPanelSupport.h"

#include <algorithm>
#include <cmath>

namespace quillery {

TextToSpeechActionPanelView::TextToSpeechActionPanelView(TextActionTextToSpeech& action, const ScreenContext& context,
                                                         QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this, FormLayout{.spacing = 2});
    addRows(*this, column, rows);
    ai_panel::alignLabel(*this, "SpeechModelRow", ai_panel::kSpeechLabelWidth);
    ai_panel::alignLabel(*this, "VoiceRow", ai_panel::kSpeechLabelWidth);
    column->addSpacing(5);

    auto* value = new QLabel(this);
    value->setObjectName(QStringLiteral("SpeedValue"));
    auto* stepper = new Stepper(kSlowestTenths, kFastestTenths, this);
    stepper->setObjectName(QStringLiteral("Speed"));
    QWidget* speedRow = form_detail::numberRow(QStringLiteral("Speed"), tr("Speed:"), value, stepper, this);
    speedRow->setObjectName(QStringLiteral("SpeedRow"));
    auto* label = speedRow->findChild<QLabel*>(QStringLiteral("SpeedLabel"));
    label->setFixedWidth(ai_panel::kSpeechLabelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(speedRow);
    // Example: a step to 7 stores 0.7f.
    connect(stepper, &Stepper::stepped, this, [this](qint64 tenths) { write(&Options::speed, float(tenths) / 10.0f); });
    onRefresh(stepper, [stepper, value](const Options& options) {
        stepper->setValue(speedTenths(options.speed));
        value->setText(speedText(options.speed));
    });

    column->addSpacing(5);
    column->addWidget(new MissingKeyNotice(context.preferences, this));
}

qint64 TextToSpeechActionPanelView::speedTenths(float speed)
{
    // A NaN speed shows as kFastestTenths, that is 10, or 1.0.
    if (std::isnan(speed))
        return kFastestTenths;
    // Far beyond the range any stored value steps to the nearest bound alike.
    constexpr double kFar = 1e15;
    // Clamping first keeps huge or infinite speeds within what llround can return. Example: 0.7f
    // times 10 is just under or over 7 and rounds to 7.
    return std::llround(std::clamp(double(speed) * 10.0, -kFar, kFar));
}

QString TextToSpeechActionPanelView::speedText(float speed) { return QString::asprintf("%.1f", double(speed)); }

void TextToSpeechActionPanelView::onAppear() { clearNewMarksLater(*action(), TextActionTextToSpeech::kNewBadge); }

} // namespace quillery
