/*
 * Builds the widget that edits an action's options. While a ScopedOptionsPanelFactory lives, its
 * function builds every panel; otherwise the action's type picks a typed panel or the no-options
 * notice. panel() checks at compile time that the panel's Options type is the action class's
 * OptionsType, and at run time that the action really is that class. noOptions() refuses to
 * compile for a class that declares an OptionsType, so such a kind cannot be left on the notice.
 * Every path returns a new widget created with the given parent.
 */
#include "ui/panels/OptionsPanelFactory.h"

#include "actions/catalog/ActionClasses.h"
#include "ui/panels/ai/ChatGPTActionPanelView.h"
#include "ui/panels/ai/GenerateImageActionPanelView.h"
#include "ui/panels/ai/TextToSpeechActionPanelView.h"
#include "ui/panels/characters/ConvertActionPanelView.h"
#include "ui/panels/characters/QuotesConverterActionPanelView.h"
#include "ui/panels/characters/RemoveCharactersActionPanelView.h"
#include "ui/panels/characters/SpecialTransformationsActionPanelView.h"
#include "ui/panels/dates/AddDateActionPanelView.h"
#include "ui/panels/dates/DateConverterActionPanelView.h"
#include "ui/panels/encoding/EncodeDecodeActionPanelView.h"
#include "ui/panels/encoding/EncryptionActionPanelView.h"
#include "ui/panels/formats/CSVtoMarkdownTableActionPanelView.h"
#include "ui/panels/formats/JSONtoCSVActionPanelView.h"
#include "ui/panels/formats/RemoveMarkdownActionPanelView.h"
#include "ui/panels/formats/YAMLActionPanelView.h"
#include "ui/panels/insert/AddPrefixStringActionPanelView.h"
#include "ui/panels/insert/AddSuffixStringActionPanelView.h"
#include "ui/panels/insert/InserTextActionPanelView.h"
#include "ui/panels/insert/RepeatTextActionPanelView.h"
#include "ui/panels/insert/TextGeneratorActionPanelView.h"
#include "ui/panels/lines/BreakLinesActionPanelView.h"
#include "ui/panels/lines/DeleteLinesActionPanelView.h"
#include "ui/panels/lines/NumberLinesActionPanelView.h"
#include "ui/panels/lines/RemoveDuplicatesActionPanelView.h"
#include "ui/panels/lines/RemoveEmptyLinesActionPanelView.h"
#include "ui/panels/lines/ReorderLinesActionPanelView.h"
#include "ui/panels/lines/TrimLinesActionPanelView.h"
#include "ui/panels/numbers/FormatNumbersActionPanelView.h"
#include "ui/panels/words/ExtractTextActionPanelView.h"
#include "ui/panels/words/FilterWordsActionPanelView.h"
#include "ui/panels/words/ReadingTimeActionPanelView.h"
#include "ui/panels/words/ReplaceStringActionPanelView.h"
#include "ui/panels/words/ShuffleActionPanelView.h"
#include "ui/panels/workflows/CallWorkflowActionPanelView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <type_traits>

namespace quillery {

namespace {

// Single slot shared by all calls, built on first use. An empty function means no override is
// active.
ScopedOptionsPanelFactory::Factory& overridingFactory()
{
    static ScopedOptionsPanelFactory::Factory factory;
    return factory;
}

// Wraps in a narrow side menu rather than widening the list. Its height follows its width after a
// resize instead of through the layout's height-for-width pass, which would lay out the text of
// every row of a long workflow on every change of the list.
class NoticeLabel final : public QLabel {
public:
    NoticeLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        // Word wrap lets the text break at the label's width.
        setWordWrap(true);
        // A Fixed vertical policy makes the layout keep the height that resizeEvent sets through
        // the minimum.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Reporting no height-for-width keeps the layout from computing the wrapped height of every
    // row during its pass.
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Asks QLabel for the wrapped height at the width just given. For example, a narrow side
        // menu that breaks the text in two gives the height of two lines.
        const int height = QLabel::heightForWidth(width());
        // A zero or negative answer keeps the last minimum. An unchanged height is not set again,
        // so layout does no further work.
        if (height > 0 && height != minimumHeight())
            setMinimumHeight(height);
    }
};

// A full-width grey line of text, centred, inside the default margins.
void addNotice(QWidget* panel, const QString& text)
{
    // Passing panel installs this layout on it, so the panel must not have a layout yet.
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(0);
    // The row gets no parent here; addLayout below adopts it into the column.
    auto* row = new QHBoxLayout;
    auto* label = new NoticeLabel(text, panel);
    label->setAlignment(Qt::AlignCenter);
    // PlaceholderText is the palette's greyed text role, so the notice follows the palette between
    // light and dark.
    label->setForegroundRole(QPalette::PlaceholderText);
    // Stretch 1 gives the label the row's whole width, so AlignCenter centres across it.
    row->addWidget(label, 1);
    column->addLayout(row);
}

// True when the class declares an OptionsType. noOptions uses it to refuse such classes.
template <typename Action>
constexpr bool hasOwnOptions = requires { typename Action::OptionsType; };

template <typename Panel, typename Action>
QWidget* panel(TextAction& action, const ScreenContext& context, QWidget* parent)
{
    // A case that pairs a panel with a class of different options fails here at compile time
    // instead of binding the wrong struct.
    static_assert(std::is_same_v<typename Panel::Options, typename Action::OptionsType>);
    // The catalog makes each kind's own class; anything else (a test's stand-in) has no options
    // this panel could edit.
    if (auto* typed = dynamic_cast<Action*>(&action))
        return new Panel(*typed, context, parent);
    // Falls back to the notice rather than null, so the caller gets a widget either way.
    return new ActionWithNoOptionsPanelView(action, context, parent);
}

template <typename Action>
QWidget* noOptions(TextAction& action, const ScreenContext& context, QWidget* parent)
{
    // A kind that gains options stops compiling here until its case moves to panel().
    static_assert(!hasOwnOptions<Action>, "A kind with options has a panel of its own");
    return new ActionWithNoOptionsPanelView(action, context, parent);
}

} // namespace

QWidget* createOptionsPanel(TextAction& action, const ScreenContext& context, QWidget* parent)
{
    // An empty std::function converts to false, so the switch runs. A set factory handles every
    // type, unknown included.
    if (const auto& factory = overridingFactory())
        return factory(action, context, parent);
    // Each case names the action class it expects. For example, a deleteRows action that is not a
    // TextActionDeleteLines reaches panel()'s dynamic_cast, fails it, and gets the notice.
    switch (action.type()) {
    case TextActionType::replaceString:
        // Panel and class are paired by hand in each case; panel() checks only that their option
        // types agree.
        return panel<ReplaceStringActionPanelView, TextActionReplaceString>(action, context, parent);
    case TextActionType::addPrefix:
        return panel<AddPrefixStringActionPanelView, TextActionAddPrefix>(action, context, parent);
    case TextActionType::reorderLines:
        return panel<ReorderLinesActionPanelView, TextActionReorderLines>(action, context, parent);
    case TextActionType::convertCase:
        return panel<ConvertActionPanelView, TextActionConvertCase>(action, context, parent);
    case TextActionType::numberLines:
        return panel<NumberLinesActionPanelView, TextActionNumberLines>(action, context, parent);
    case TextActionType::addSuffix:
        return panel<AddSuffixStringActionPanelView, TextActionAddSuffix>(action, context, parent);
    case TextActionType::removeEmptyLines:
        return panel<RemoveEmptyLinesActionPanelView, TextActionRemoveEmptyLines>(action, context, parent);
    case TextActionType::removeLineBreaks:
        // Kinds routed through noOptions are those whose class declares no OptionsType; the
        // static_assert enforces that per case.
        return noOptions<TextActionRemoveLineBreaks>(action, context, parent);
    case TextActionType::removeMultipleSpaces:
        return noOptions<TextActionRemoveMultipleSpaces>(action, context, parent);
    case TextActionType::trimLines:
        return panel<TrimLinesActionPanelView, TextActionTrimLines>(action, context, parent);
    case TextActionType::spellOutNumbers:
        return noOptions<TextActionSpellOutNumbers>(action, context, parent);
    case TextActionType::deleteRows:
        return panel<DeleteLinesActionPanelView, TextActionDeleteLines>(action, context, parent);
    case TextActionType::removeCharacters:
        return panel<RemoveCharactersActionPanelView, TextActionRemoveCharacters>(action, context, parent);
    case TextActionType::breakLines:
        return panel<BreakLinesActionPanelView, TextActionBreakLines>(action, context, parent);
    case TextActionType::JSON:
        return noOptions<TextActionJSON>(action, context, parent);
    case TextActionType::XML:
        return noOptions<TextActionXML>(action, context, parent);
    case TextActionType::incertText:
        return panel<InserTextActionPanelView, TextActionInsertText>(action, context, parent);
    case TextActionType::filterWords:
        return panel<FilterWordsActionPanelView, TextActionFilterWords>(action, context, parent);
    case TextActionType::encodeDecode:
        return panel<EncodeDecodeActionPanelView, TextActionEncodeDecode>(action, context, parent);
    case TextActionType::encryption:
        return panel<EncryptionActionPanelView, TextActionEncryption>(action, context, parent);
    case TextActionType::removeDuplicates:
        return panel<RemoveDuplicatesActionPanelView, TextActionRemoveDuplicates>(action, context, parent);
    case TextActionType::stats:
        return noOptions<TextActionStats>(action, context, parent);
    case TextActionType::csvToMarkdown:
        return panel<CSVtoMarkdownTableActionPanelView, TextActionCSVtoMarkdown>(action, context, parent);
    case TextActionType::textGenerator:
        return panel<TextGeneratorActionPanelView, TextActionTextGenerator>(action, context, parent);
    case TextActionType::specialTransformations:
        return panel<SpecialTransformationsActionPanelView, TextActionSpecialTransformations>(action, context, parent);
    case TextActionType::generateQRCode:
        return noOptions<TextActionQRCode>(action, context, parent);
    case TextActionType::markdownToHtml:
        return noOptions<TextActionMarkdownToHtml>(action, context, parent);
    case TextActionType::yaml:
        // The enumerator and the class differ in name here; the pairing is this line's alone,
        // checked as every other pair is.
        return panel<YAMLActionPanelView, TextActionYAMLtoJSON>(action, context, parent);
    case TextActionType::JSONtoCSV:
        return panel<JSONtoCSVActionPanelView, TextActionJSONtoCSV>(action, context, parent);
    case TextActionType::chatGPT:
        return panel<ChatGPTActionPanelView, TextActionChatGPT>(action, context, parent);
    case TextActionType::XMLtoJSON:
        return noOptions<TextActionXMLtoJSON>(action, context, parent);
    case TextActionType::shuffle:
        return panel<ShuffleActionPanelView, TextActionShuffle>(action, context, parent);
    case TextActionType::dateConverter:
        return panel<DateConverterActionPanelView, TextActionDateConverter>(action, context, parent);
    case TextActionType::quotesConverter:
        return panel<QuotesConverterActionPanelView, TextActionQuotesConverter>(action, context, parent);
    case TextActionType::removeAccents:
        return noOptions<TextActionRemoveAccents>(action, context, parent);
    case TextActionType::htmlBeautify:
        return noOptions<TextActionHTMLBeautify>(action, context, parent);
    case TextActionType::removeHTML:
        return noOptions<TextActionRemoveHTML>(action, context, parent);
    case TextActionType::extractText:
        return panel<ExtractTextActionPanelView, TextActionExtractText>(action, context, parent);
    case TextActionType::formatNumbers:
        return panel<FormatNumbersActionPanelView, TextActionFormatNumbers>(action, context, parent);
    case TextActionType::useWorkflow:
        return panel<CallWorkflowActionPanelView, TextActionCallWorkflow>(action, context, parent);
    case TextActionType::mathCalculations:
        return noOptions<TextActionMathCalculations>(action, context, parent);
    case TextActionType::repeatText:
        return panel<RepeatTextActionPanelView, TextActionRepeatText>(action, context, parent);
    case TextActionType::removeMarkdown:
        return panel<RemoveMarkdownActionPanelView, TextActionRemoveMarkdown>(action, context, parent);
    case TextActionType::readingTimeCalculator:
        return panel<ReadingTimeActionPanelView, TextActionReadingTime>(action, context, parent);
    case TextActionType::removeLineNumbers:
        return noOptions<TextActionRemoveLineNumbers>(action, context, parent);
    case TextActionType::generateImage:
        return panel<GenerateImageActionPanelView, TextActionGenerateImage>(action, context, parent);
    case TextActionType::textToSpeech:
        return panel<TextToSpeechActionPanelView, TextActionTextToSpeech>(action, context, parent);
    case TextActionType::addDate:
        return panel<AddDateActionPanelView, TextActionAddDate>(action, context, parent);
    // unknown has no action class to check, so it gets the notice directly, without noOptions'
    // compile-time test.
    case TextActionType::unknown:
        return new ActionWithNoOptionsPanelView(action, context, parent);
    }
    // Reached only when type() returns a value that no case names, for example a number cast into
    // the enumeration.
    return new ActionWithNoOptionsPanelView(action, context, parent);
}

// Replaces whatever the slot held. createOptionsPanel consults it on every call, so the factory
// applies to each panel built while this object lives.
ScopedOptionsPanelFactory::ScopedOptionsPanelFactory(Factory factory) { overridingFactory() = std::move(factory); }

// Empties the slot rather than restoring an earlier factory, so after any scope ends
// createOptionsPanel uses the switch again.
ScopedOptionsPanelFactory::~ScopedOptionsPanelFactory() { overridingFactory() = {}; }

// Takes the same arguments as a typed panel so every path above builds alike. The context is not
// kept.
ActionWithNoOptionsPanelView::ActionWithNoOptionsPanelView(TextAction& action, const ScreenContext&, QWidget* parent)
    : QWidget(parent), action_(&action)
{
    // The notice is the panel's only content; addNotice installs the panel's layout, so nothing
    // else may set one.
    addNotice(this, kText);
}

} // namespace quillery
