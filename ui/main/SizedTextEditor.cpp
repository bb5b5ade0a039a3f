#include "ui/main/SizedTextEditor.h"

#include "ui/main/LargeTextView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillery {

namespace {

// Sets a flag for the length of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

bool hasLineLongerThan(QStringView text, qsizetype limit)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype stop = end < 0 ? text.size() : end;
        if (stop - start > limit)
            return true;
        start = stop + 1;
    }
    return false;
}

} // namespace

SizedTextEditor::SizedTextEditor(bool allowLargeView, QWidget* parent)
    : QWidget(parent), allowLargeView_(allowLargeView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    editor_ = new QPlainTextEdit(pages_);
    editor_->setFrameShape(QFrame::NoFrame);
    pages_->addWidget(editor_);
    setFocusProxy(editor_);
    connect(editor_, &QPlainTextEdit::textChanged, this, &SizedTextEditor::editorChanged);
    // Announced before the changed lines are laid out, so that their first layout is kept.
    connect(editor_->document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int charsAdded) { keepLongLineGlyphs(from, charsAdded); });

    if (allowLargeView_) {
        largePage_ = new QWidget(pages_);
        auto* largeLayout = new QVBoxLayout(largePage_);
        largeLayout->setContentsMargins(0, 0, 0, 0);
        largeLayout->setSpacing(0);
        largeNote_ = new QLabel(kLargeNote, largePage_);
        largeNote_->setContentsMargins(6, 3, 6, 3);
        largeNote_->setWordWrap(true);
        largeNote_->setForegroundRole(QPalette::PlaceholderText);
        largeView_ = new LargeTextView(largePage_);
        largeView_->setFrameShape(QFrame::NoFrame);
        largeLayout->addWidget(largeNote_);
        largeLayout->addWidget(largeView_, 1);
        pages_->addWidget(largePage_);
    }
}

SizedTextEditor::~SizedTextEditor() = default;

SizedTextEditor::Mode SizedTextEditor::modeFor(QStringView text, bool allowLargeView)
{
    if (text.size() <= kAtOnceLimit)
        return Mode::atOnce;
    if (!allowLargeView)
        return Mode::chunked;
    if (text.size() <= kChunkedLimit && !hasLineLongerThan(text, kLongestChunkedLine))
        return Mode::chunked;
    return Mode::largeView;
}

qsizetype SizedTextEditor::chunkEnd(QStringView text, qsizetype from)
{
    const qsizetype limit = std::min(text.size(), from + kChunkSize);
    if (limit == text.size())
        return limit;
    const qsizetype lastBreak = text.first(limit).lastIndexOf(u'\n');
    if (lastBreak >= from)
        return lastBreak + 1;
    // A line longer than a chunk: cut it, but keep surrogate pairs whole.
    return text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

void SizedTextEditor::setText(const QString& text)
{
    ++generation_;
    chunkEnd_ = -1;
    text_ = text;
    mode_ = modeFor(text_, allowLargeView_);

    if (mode_ == Mode::largeView) {
        {
            const FlagScope scope(settingText_);
            editor_->clear();
        }
        largeView_->setText(text_);
        pages_->setCurrentWidget(largePage_);
        return;
    }
    if (largeView_)
        largeView_->setText(QString());
    showEditor();
    const FlagScope scope(settingText_);
    // Qt lays out a whole paragraph at every change, and wrapping makes a very long line far
    // slower still: such a text is shown unwrapped.
    editor_->setLineWrapMode(hasLineLongerThan(text_, kLongestWrappedLine) ? QPlainTextEdit::NoWrap
                                                                         : QPlainTextEdit::WidgetWidth);
    if (mode_ == Mode::atOnce) {
        // Inserted like a chunk: setPlainText lays a long line out a second time as it formats it.
        editor_->document()->setUndoRedoEnabled(false);
        editor_->clear();
        QTextCursor(editor_->document()).insertText(text_);
        editor_->document()->setUndoRedoEnabled(true);
        editor_->moveCursor(QTextCursor::Start);
        applyReadOnly();
        return;
    }
    editor_->document()->setUndoRedoEnabled(false);
    editor_->clear();
    chunkEnd_ = 0;
    applyReadOnly();
    loadNextChunk(generation_);
}

void SizedTextEditor::loadNextChunk(quint64 generation)
{
    if (generation != generation_ || chunkEnd_ < 0)
        return;
    const qsizetype from = chunkEnd_;
    const qsizetype to = chunkEnd(text_, from);
    {
        const FlagScope scope(settingText_);
        QTextCursor cursor(editor_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringView(text_).sliced(from, to - from).toString());
    }
    if (to < text_.size()) {
        chunkEnd_ = to;
        QTimer::singleShot(0, this, [this, generation] { loadNextChunk(generation); });
        return;
    }
    chunkEnd_ = -1;
    editor_->document()->setUndoRedoEnabled(true);
    editor_->moveCursor(QTextCursor::Start);
    applyReadOnly();
    emit loaded();
}

QString SizedTextEditor::text() const { return text_; }

void SizedTextEditor::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    applyReadOnly();
}

void SizedTextEditor::applyReadOnly() { editor_->setReadOnly(readOnly_ || isLoading()); }

void SizedTextEditor::setTextFont(const QFont& font)
{
    const FlagScope scope(settingText_);
    editor_->setFont(font);
    if (largeView_) {
        QFont fixed = largeView_->font();
        fixed.setPointSize(font.pointSize());
        largeView_->setFont(fixed);
    }
}

void SizedTextEditor::showEditor()
{
    if (pages_->currentWidget() != editor_)
        pages_->setCurrentWidget(editor_);
}

void SizedTextEditor::keepLongLineGlyphs(int from, int charsAdded)
{
    const QTextDocument* document = editor_->document();
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= from + charsAdded;
         block = block.next()) {
        const qsizetype length = block.length();
        if (length >= kCachedLayoutLine)
            block.layout()->setCacheEnabled(length <= kChunkedLimit);
    }
}

void SizedTextEditor::editorChanged()
{
    if (settingText_ || isLoading())
        return;
    QString text = editor_->toPlainText();
    if (text == text_)
        return;
    text_ = std::move(text);
    emit edited(text_);
}

} // namespace quillery
