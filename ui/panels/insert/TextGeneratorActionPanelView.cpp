/*
 * Builds the generator form: the main rows, a box of min/max bound steppers, and a More/Less
 * options button under a divider. viewAdvancedOptions_ is panel state, not a stored option; the
 * button toggles it and refreshes. updateView shows the button only for paragraph or sentence
 * output, and the bounds box only when that button is also open. It also resets each min/max
 * pair's ranges from the stored values.
 */
#include "ui/panels/insert/TextGeneratorActionPanelView.h"

#include <QPushButton>

#include <algorithm>

namespace quillery {

namespace {

constexpr int kBoundsSpacing = 10;
constexpr int kButtonGap = 10;

// Only paragraph and sentence output have words per sentence or sentences per paragraph to bound.
bool hasSentences(const TextActionTextGeneratorOptions& options)
{
    return options.generatorType == TextGeneratorType::paragraph
        || options.generatorType == TextGeneratorType::sentence;
}

// The minimum from 1 to the maximum, the maximum from the minimum to the ceiling; each range
// widened to hold its own stored value, so an imported pair never makes an inverted one.
void boundEachOther(Stepper* minimumStepper, Stepper* maximumStepper, qint64 minimum, qint64 maximum, qint64 ceiling)
{
    // For min 3, max 8 and ceiling 50, the ranges are 1..8 and 3..50. An imported min 10 and max 5
    // gives 1..10 and 5..50, so each range still holds its own value.
    minimumStepper->setRange(std::min<qint64>(1, minimum), std::max(maximum, minimum));
    maximumStepper->setRange(std::min(minimum, maximum), std::max(ceiling, maximum));
}

} // namespace

TextGeneratorActionPanelView::TextGeneratorActionPanelView(TextActionTextGenerator& action,
                                                           const ScreenContext& context, QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this, FormLayout{.spacing = 6});
    addRows(*this, column, rows);

    bounds_ = new QWidget(this);
    bounds_->setObjectName(QStringLiteral("BoundsBox"));
    auto* boundsColumn = new QVBoxLayout(bounds_);
    boundsColumn->setContentsMargins(0, 0, 0, 0);
    boundsColumn->setSpacing(kBoundsSpacing);
    addRows(*this, boundsColumn, boundRows);
    column->addWidget(bounds_);
    // Each stepper's value label is named after its stepper plus "Value"; all four are
    // right-aligned.
    for (const char* key : {"MinWordPerSentence", "MaxWordPerSentence", "MinSentencesPerParagraph", "MaxSentencesPerParagraph"})
        findChild<QLabel*>(QLatin1String(key) + QStringLiteral("Value"))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Kept so updateView can reset their ranges on every refresh.
    minWords_ = findChild<Stepper*>(QStringLiteral("MinWordPerSentence"));
    maxWords_ = findChild<Stepper*>(QStringLiteral("MaxWordPerSentence"));
    minSentences_ = findChild<Stepper*>(QStringLiteral("MinSentencesPerParagraph"));
    maxSentences_ = findChild<Stepper*>(QStringLiteral("MaxSentencesPerParagraph"));

    moreRow_ = new QWidget(this);
    moreRow_->setObjectName(QStringLiteral("MoreOptionsRow"));
    auto* moreColumn = new QVBoxLayout(moreRow_);
    moreColumn->setContentsMargins(0, 0, 0, 0);
    moreColumn->setSpacing(0);
    moreColumn->addWidget(dividerLine(moreRow_));
    moreColumn->addSpacing(kButtonGap);
    moreButton_ = new QPushButton(moreRow_);
    moreButton_->setObjectName(QStringLiteral("MoreOptions"));
    moreButton_->setFlat(true);
    moreButton_->setAutoDefault(false);
    connect(moreButton_, &QPushButton::clicked, this, &TextGeneratorActionPanelView::toggleAdvancedOptions);
    moreColumn->addWidget(moreButton_, 0, Qt::AlignHCenter);
    column->addWidget(moreRow_);
    // Run once after every widget exists, so the first visibility and ranges follow the stored
    // options.
    refresh();
}

void TextGeneratorActionPanelView::toggleAdvancedOptions()
{
    // Only the panel remembers this; nothing is written to the options.
    viewAdvancedOptions_ = !viewAdvancedOptions_;
    refresh();
}

void TextGeneratorActionPanelView::updateView(const Options& options)
{
    const bool sentences = hasSentences(options);
    // Hidden unless the output has sentences and advanced options are open.
    bounds_->setHidden(!(sentences && viewAdvancedOptions_));
    // Other generator types hide the button row entirely, whatever the toggle holds.
    moreRow_->setHidden(!sentences);
    const QString label = viewAdvancedOptions_ ? tr("Less options") : tr("More options");
    if (moreButton_->text() != label)
        moreButton_->setText(label);
    // Ranges are redone on each refresh, so raising a minimum immediately raises the lower bound
    // of its maximum's range.
    boundEachOther(minWords_, maxWords_, options.minWordPerSentence, options.maxWordPerSentence, kMaxWordsCeiling);
    boundEachOther(minSentences_, maxSentences_, options.minSentencesPerParagraph, options.maxSentencesPerParagraph,
                   kMaxSentencesCeiling);
}

} // namespace quillery
