#include "ui/panels/characters/CustomWordsListSheetView.h"

#include "app/AppManager.h"
#include "app/AppServices.h"
#include "app/Preferences.h"
#include "ui/components/Divider.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/ParagraphGlyphs.h"
#include "ui/components/PlainTextEdit.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetHost.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace quillery {

namespace {

constexpr QSize kPreferredSize(480, 560);
// The list is one paragraph. From this length up to kLongestKeptGlyphs it keeps its shaped glyphs
// between changes (some 40 bytes a unit), so that a keystroke lays it out once and paints, moves
// the cursor and scrolls without shaping it again.
constexpr qsizetype kShortestKeptGlyphs = 4 * 1024;
constexpr qsizetype kLongestKeptGlyphs = 2 * 1024 * 1024;

// What the editor shows: the cloud copy, or the local list while the cloud store holds none (the
// marker is no list the user should see, let alone type into).
QString shownList(AppManager& app)
{
    const QString cloud = app.iCloud_CustomCaseWords_List();
    return cloud == AppManager::kCloudEmptyList ? app.preferences().customCaseWordsList() : cloud;
}

} // namespace

CustomWordsListSheetView::CustomWordsListSheetView(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), context_(context)
{
    setObjectName(QStringLiteral("customWordsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* done = new QPushButton(kDone, this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    column->addWidget(new SheetBar(nullptr, QString(), done, this));
    column->addWidget(makeDivider(this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 16);
    body->setSpacing(6);
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("wordsBox"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    // The box grows no taller than the editor it frames.
    boxLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    editor_ = new PlainTextEdit(box, PlainTextEdit::kShowsWhole);
    editor_->setObjectName(QStringLiteral("wordsEditor"));
    editor_->setMaximumHeight(kEditorMaximumHeight);
    editor_->setAccessibleName(kTitle);
    boxLayout->addWidget(editor_);
    // The editor takes the height there is, up to its most; the rest stays below the caption.
    body->addWidget(box, 1);

    auto* caption = new QLabel(kCaption, this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignHCenter);
    QFont captionFont = caption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    caption->setFont(captionFont);
    body->addWidget(caption);
    body->addStretch(0);
    column->addLayout(body, 1);

    applyFont();
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(this, &QDialog::finished, this, [this] { context_.app.endCustomCaseWordsEditing(); });
    connect(editor_, &PlainTextEdit::valueEdited, this, &CustomWordsListSheetView::textEdited);
    // Announced before the changed paragraph is laid out, so that its first layout is kept.
    connect(editor_->document(), &QTextDocument::contentsChange, this, [this](int from, int, int charsAdded) {
        keepParagraphGlyphs(*editor_->document(), from, charsAdded, kShortestKeptGlyphs, kLongestKeptGlyphs);
    });
    // The announcement comes on a later turn of the main thread than the write it announces.
    connect(&context_.app, &AppManager::iCloud_CustomCaseWords_ListChanged, this,
            &CustomWordsListSheetView::cloudListChanged);
    // The settings screen stores "fontSize" and then announces the size.
    connect(&context_.preferences, &Preferences::fontSizeChanged, this, &CustomWordsListSheetView::applyFont);
    fitSheetToWindow(*this, kPreferredSize);
    editor_->setFocus();
}

int CustomWordsListSheetView::storedFontSize(const SettingsSuite* standardSuite)
{
    const std::optional<Value> stored =
        standardSuite ? standardSuite->value(Preferences::kFontSizeKey.toString()) : std::nullopt;
    const std::optional<qint64> size = stored ? stored->toInteger() : std::nullopt;
    if (!size)
        return kDefaultFontSize;
    return int(std::clamp<qint64>(*size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CustomWordsListSheetView::applyFont()
{
    QFont font = editor_->font();
    font.setPointSize(editorPointSize(storedFontSize(context_.services.standardSuite.get())));
    font.setStyleStrategy(shaping_);
    // A new font lays the whole list out again.
    if (font != editor_->font())
        editor_->setFont(font);
}

void CustomWordsListSheetView::followShaping(QStringView list)
{
    const QFont::StyleStrategy shaping = shapingStrategy(list, hasLineLongerThan(list, kLongestShapedLine));
    if (shaping == shaping_)
        return;
    shaping_ = shaping;
    applyFont();
}

void CustomWordsListSheetView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    context_.app.beginCustomCaseWordsEditing();
    showList();
}

void CustomWordsListSheetView::textEdited(const QString& text)
{
    // A change of shaping lays the list out once more, in the other font.
    followShaping(text);
    // A list the settings file has no room for is refused, told, and the list shows as it was
    // (after the editor's own handler: a field is not set from inside its edit).
    if (!context_.app.takeCustomCaseWords(text, false)) {
        QMetaObject::invokeMethod(this, &CustomWordsListSheetView::showList, Qt::QueuedConnection);
        return;
    }
    context_.app.setICloud_CustomCaseWords_List(text);
}

void CustomWordsListSheetView::cloudListChanged()
{
    if (!isVisible())
        return;
    // The value now, not the one announced: later keystrokes may have written since.
    const QString cloud = context_.app.iCloud_CustomCaseWords_List();
    // The marker says only that the store holds no list: it never becomes the local one.
    if (cloud != AppManager::kCloudEmptyList)
        context_.app.takeCustomCaseWords(cloud, true);
    showList();
}

void CustomWordsListSheetView::showList()
{
    const QString list = shownList(context_.app);
    if (editor_->value() == list)
        return;
    // A list from another device replaces the text; the cursor and the scrolling stay where they
    // were, as far as the new text reaches.
    const QTextCursor before = editor_->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    const int scroll = editor_->verticalScrollBar()->value();
    // The font first, so that the list is laid out in it once.
    followShaping(list);
    // A long list needs the scroll bar: with the bar in place first, the list is laid out once at
    // its final width, not again when the bar appears (a list that fits after all is laid out again
    // as the bar goes).
    const bool longList = list.size() >= kShortestKeptGlyphs;
    if (longList)
        editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The undo history starts anew.
    editor_->showValue(list);
    if (longList)
        editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QTextCursor after(editor_->document());
    const int end = after.document()->characterCount() - 1;
    after.setPosition(std::min(anchor, end));
    after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    editor_->setTextCursor(after);
    editor_->verticalScrollBar()->setValue(scroll);
}

} // namespace quillery
