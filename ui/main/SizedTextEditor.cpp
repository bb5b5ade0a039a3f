#include "ui/main/SizedTextEditor.h"

#include "ui/components/ParagraphGlyphs.h"
#include "ui/components/PlainTextEdit.h"
#include "ui/main/LargeTextView.h"

#include <QGlyphRun>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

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

// The editor of the text, which hands a change too large to go in at once (a paste, a drop, an undo)
// to its owner, who loads the text anew in chunks.
//
// With paintsVisibleGlyphsOnly it draws only the glyphs inside the exposed rectangle: Qt draws every
// glyph of a line, even where the line runs far out of sight, which for a line of 100 Ki units
// costs as much as laying it out at every keystroke. The cursor is then drawn without blinking.
class ChunkedEditor final : public PlainTextEdit {
public:
    ChunkedEditor(QWidget* parent, TabKey tab) : PlainTextEdit(parent, kShowsWhole, tab)
    {
        setLargestChange(SizedTextEditor::kAtOnceLimit, true);
        setLongestParagraph(SizedTextEditor::kLongestParagraph);
    }

    using PlainTextEdit::applyWaitingInput;
    using PlainTextEdit::beginLoad;
    using PlainTextEdit::endLoad;
    using PlainTextEdit::loads;
    using PlainTextEdit::placeCursor;
    using PlainTextEdit::setTakesInputWhileLoading;
    using PlainTextEdit::showMore;
    using PlainTextEdit::showStartAgain;
    using PlainTextEdit::takeValue;
    using PlainTextEdit::unshownEnd;
    using PlainTextEdit::unshownStart;

    std::function<void(qsizetype cursor)> loadAnew;
    std::function<void(qsizetype cursor)> loadInsertion;
    std::function<void(qsizetype from, qsizetype to)> followEdit;
    std::function<void(qsizetype from, qsizetype to)> followEditAtOnce;
    bool paintsVisibleGlyphsOnly = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!paintsVisibleGlyphsOnly || document()->isEmpty()) {
            QPlainTextEdit::paintEvent(event);
            return;
        }
        QPainter painter(viewport());
        const QRect exposed = event->rect();
        const QTextCursor cursor = textCursor();
        const bool showsCursor = hasFocus() && (!isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard));
        QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF bounds = blockBoundingRect(block).translated(offset);
            if (bounds.top() > exposed.bottom())
                break;
            if (block.isVisible() && bounds.bottom() >= exposed.top()) {
                drawVisibleGlyphs(painter, block, offset, exposed, cursor);
                const int position = cursor.position() - block.position();
                if (showsCursor && position >= 0 && position < block.length()) {
                    painter.setPen(palette().color(QPalette::Text));
                    block.layout()->drawCursor(&painter, offset, position, cursorWidth());
                }
            }
            offset.ry() += bounds.height();
        }
    }

private:
    void drawVisibleGlyphs(QPainter& painter, const QTextBlock& block, QPointF offset, const QRect& exposed,
                           const QTextCursor& cursor) const
    {
        const QTextLayout* layout = block.layout();
        const QPointF origin = offset + layout->position();
        const int selectionStart = cursor.selectionStart() - block.position();
        const int selectionEnd = cursor.selectionEnd() - block.position();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const QRectF lineRect = line.rect().translated(origin);
            if (lineRect.bottom() < exposed.top() || lineRect.top() > exposed.bottom())
                continue;
            // A glyph or two more on either side: an overhang reaches into the exposed part.
            const int lineEnd = line.textStart() + line.textLength();
            const int from = std::max(line.textStart(), line.xToCursor(exposed.left() - origin.x()) - 2);
            const int to = std::min(lineEnd, line.xToCursor(exposed.right() + 1 - origin.x()) + 2);
            if (from >= to)
                continue;
            const QList<QGlyphRun> runs = line.glyphRuns(from, to - from);
            painter.setPen(palette().color(QPalette::Text));
            for (const QGlyphRun& run : runs)
                painter.drawGlyphRun(origin, run);
            const int selectedFrom = std::max(selectionStart, from);
            const int selectedTo = std::min(selectionEnd, to);
            if (selectedFrom < selectedTo) {
                const qreal left = line.cursorToX(selectedFrom);
                const qreal right = line.cursorToX(selectedTo);
                // Down to the whole pixel under the line, as Qt's editor fills it.
                const QRectF selected(QPointF(origin.x() + left, lineRect.top()),
                                      QPointF(origin.x() + right, std::ceil(lineRect.top() + line.height())));
                // As Qt's editor: the active colours while it has the focus.
                const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
                painter.fillRect(selected, palette().brush(group, QPalette::Highlight));
                painter.save();
                painter.setClipRect(selected);
                painter.setPen(palette().color(group, QPalette::HighlightedText));
                for (const QGlyphRun& run : runs)
                    painter.drawGlyphRun(origin, run);
                painter.restore();
            }
        }
    }

protected:
    void showValueAnew(qsizetype cursor) override { loadAnew(cursor); }
    void showInsertion(qsizetype cursor) override { loadInsertion(cursor); }
    void editedDuringLoad(qsizetype from, qsizetype to) override { followEdit(from, to); }
    void editedAtOnce(qsizetype from, qsizetype to) override { followEditAtOnce(from, to); }
};

ChunkedEditor* chunked(PlainTextEdit* editor) { return static_cast<ChunkedEditor*>(editor); }

} // namespace

void SizedTextEditor::keepLargeBlocksInTheHeap()
{
#if defined(__GLIBC__)
    // Up to a line of some 200 Ki units; a growing document of several MB still gets mapped
    // blocks of its own, which grow without being copied.
    constexpr int kLargestHeapBlock = 8 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // Free space at the heap's top goes back to the system beyond twice that.
    mallopt(M_TRIM_THRESHOLD, 2 * kLargestHeapBlock);
#endif
}

SizedTextEditor::SizedTextEditor(bool allowLargeView, QWidget* parent, PlainTextEdit::TabKey tab)
    : QWidget(parent), allowLargeView_(allowLargeView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    auto* editor = new ChunkedEditor(pages_, tab);
    editor->loadAnew = [this](qsizetype cursor) { load(cursor); };
    editor->loadInsertion = [this](qsizetype cursor) { loadInsertion(cursor); };
    editor->followEdit = [this](qsizetype from, qsizetype to) { followEditDuringLoad(from, to); };
    editor->followEditAtOnce = [this](qsizetype from, qsizetype to) { followEditAtOnce(from, to); };
    editor_ = editor;
    font_ = editor_->font();
    editor_->setFrameShape(QFrame::NoFrame);
    pages_->addWidget(editor_);
    setFocusProxy(editor_);
    connect(editor_, &PlainTextEdit::valueEdited, this, &SizedTextEditor::editorEdited);
    // Announced before the changed lines are laid out, so that their first layout is kept.
    connect(editor_->document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int charsAdded) {
                keepParagraphGlyphs(*editor_->document(), from, charsAdded, kCachedLayoutLine, kChunkedLimit);
                noteShapingNeeded(from, charsAdded);
            });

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
    // Within the chunk only: a search back to the text's start made a long line's load quadratic.
    const qsizetype lastBreak = text.sliced(from, limit - from).lastIndexOf(u'\n');
    if (lastBreak >= 0)
        return from + lastBreak + 1;
    // A line longer than a chunk: cut it, but keep surrogate pairs and CR LFs whole.
    const bool inPair = text[limit - 1].isHighSurrogate() || (text[limit - 1] == u'\r' && text[limit] == u'\n');
    return inPair ? limit - 1 : limit;
}

void SizedTextEditor::setText(const QString& text)
{
    ++generation_;
    mode_ = modeFor(text, allowLargeView_);
    {
        const FlagScope scope(settingText_);
        if (mode_ == Mode::largeView) {
            chunked(editor_)->takeValue(QString(), 0);
            largeView_->setText(text);
            pages_->setCurrentWidget(largePage_);
        } else {
            if (largeView_)
                largeView_->setText(QString());
            showEditor();
            followLines(text);
            if (mode_ == Mode::chunked) {
                chunked(editor_)->takeValue(text, 0);
                beginLoad(0);
                loadNextChunk(generation_);
                return;
            }
            chunked(editor_)->takeValue(text, PlainTextEdit::kShowsWhole);
        }
    }
    // A load under way ends with this text, the input that came meanwhile applied to it.
    endLoad();
}

void SizedTextEditor::replaceText(const QString& text)
{
    if (mode_ == Mode::largeView || modeFor(text, allowLargeView_) == Mode::largeView) {
        setText(text);
        return;
    }
    const FlagScope scope(settingText_);
    // Laid out once, in the font and wrapping of the new text; a load follows them itself.
    if (!isLoading() && text.size() <= kAtOnceLimit)
        followLines(text);
    const bool wasLoading = isLoading();
    editor_->replaceValue(text);
    if (!isLoading()) {
        mode_ = Mode::atOnce;
        editor_->moveCursor(QTextCursor::Start);
    } else if (wasLoading) {
        changedWhileLoading_ = true;
    }
}

void SizedTextEditor::load(qsizetype cursor)
{
    ++generation_;
    const FlagScope scope(settingText_);
    const QString& text = editor_->value();
    followLines(text);
    if (text.size() <= kAtOnceLimit) {
        mode_ = Mode::atOnce;
        chunked(editor_)->showStartAgain(PlainTextEdit::kShowsWhole);
        chunked(editor_)->placeCursor(cursor);
        endLoad();
        return;
    }
    mode_ = Mode::chunked;
    chunked(editor_)->showStartAgain(0);
    beginLoad(cursor);
    loadNextChunk(generation_);
}

void SizedTextEditor::loadInsertion(qsizetype cursor)
{
    ++generation_;
    const FlagScope scope(settingText_);
    followInsertion(chunked(editor_)->unshownStart(), chunked(editor_)->unshownEnd());
    mode_ = Mode::chunked;
    beginLoad(cursor);
    // From the next turn: this one made the edit.
    QTimer::singleShot(0, this, [this, generation = generation_] { loadNextChunk(generation); });
}

void SizedTextEditor::beginLoad(qsizetype cursor)
{
    chunked(editor_)->beginLoad(cursor);
    applyReadOnly();
}

void SizedTextEditor::endLoad()
{
    const bool wasLoading = isLoading();
    chunked(editor_)->endLoad();
    applyReadOnly();
    if (!wasLoading)
        return;
    if (std::exchange(changedWhileLoading_, false)) {
        // What came in meanwhile may need another wrapping or font.
        const FlagScope scope(settingText_);
        followLines(editor_->value());
    }
    chunked(editor_)->applyWaitingInput();
}

void SizedTextEditor::followEditDuringLoad(qsizetype from, qsizetype to)
{
    // A step of the history may have changed any part the view has yet to take: the whole text is
    // followed once the load ends.
    if (to < 0) {
        changedWhileLoading_ = true;
        return;
    }
    const FlagScope scope(settingText_);
    followInsertion(from, to);
}

void SizedTextEditor::followEditAtOnce(qsizetype from, qsizetype to)
{
    // A line the edit made long (a paste, a join) unwraps the text; the shaping follows the
    // change itself (noteShapingNeeded).
    if (longLines_)
        return;
    const FlagScope scope(settingText_);
    followInsertion(from, to);
}

void SizedTextEditor::followLines(QStringView text)
{
    // Qt lays out a whole paragraph at every change, and wrapping makes a very long line far
    // slower still: such a text is shown unwrapped.
    // Shaping such a line is most of the editor's work at every keystroke; text that needs no
    // shaping (Latin, most symbols) skips it.
    longLines_ = hasLineLongerThan(text, kLongestWrappedLine);
    editor_->setLineWrapMode(longLines_ ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    chunked(editor_)->paintsVisibleGlyphsOnly = longLines_;
    applyFont(text);
}

void SizedTextEditor::followInsertion(qsizetype from, qsizetype to)
{
    const QStringView text(editor_->value());
    if (from == 0 && to == text.size()) {
        followLines(text);
        return;
    }
    if (!longLines_) {
        // Only a line through the insertion can be new; as far around it as makes one too long.
        const qsizetype start = std::max<qsizetype>(0, from - kLongestWrappedLine - 1);
        const qsizetype end = std::min(text.size(), to + kLongestWrappedLine + 1);
        if (hasLineLongerThan(text.sliced(start, end - start), kLongestWrappedLine))
            followLines(text);
        return;
    }
    if (editor_->font().styleStrategy() == QFont::PreferNoShaping
        && !readsWithoutOptionalShaping(text.sliced(from, to - from)))
        applyFont(text);
}

void SizedTextEditor::loadNextChunk(quint64 generation)
{
    if (generation != generation_ || !isLoading())
        return;
    // From where the view's start ends: the user's input during the load may have moved it.
    const qsizetype end = chunked(editor_)->unshownEnd();
    const qsizetype to = chunkEnd(QStringView(editor_->value()).first(end), chunked(editor_)->unshownStart());
    {
        const FlagScope scope(settingText_);
        chunked(editor_)->showMore(to);
    }
    if (to < end) {
        QTimer::singleShot(0, this, [this, generation] { loadNextChunk(generation); });
        return;
    }
    endLoad();
    // Unless the input that waited began a load again.
    if (!isLoading())
        emit loaded();
}

QString SizedTextEditor::text() const { return mode_ == Mode::largeView ? largeView_->text() : editor_->value(); }

bool SizedTextEditor::isLoading() const { return chunked(editor_)->loads(); }

void SizedTextEditor::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    applyReadOnly();
}

void SizedTextEditor::applyReadOnly()
{
    editor_->setReadOnly(readOnly_ || isLoading());
    chunked(editor_)->setTakesInputWhileLoading(!readOnly_);
}

void SizedTextEditor::setTextFont(const QFont& font)
{
    const FlagScope scope(settingText_);
    font_ = font;
    applyFont(text());
    if (largeView_) {
        QFont fixed = largeView_->font();
        fixed.setPointSize(font.pointSize());
        largeView_->setFont(fixed);
    }
}

void SizedTextEditor::applyFont(QStringView text)
{
    QFont font = font_;
    font.setStyleStrategy(shapingStrategy(text, longLines_));
    if (editor_->font() != font)
        editor_->setFont(font);
}

void SizedTextEditor::showEditor()
{
    if (pages_->currentWidget() != editor_)
        pages_->setCurrentWidget(editor_);
}

void SizedTextEditor::noteShapingNeeded(int from, int charsAdded)
{
    if (settingText_ || charsAdded <= 0 || editor_->font().styleStrategy() != QFont::PreferNoShaping)
        return;
    // Qt counts the document's closing paragraph break in some changes.
    const int end = std::min(from + charsAdded, editor_->document()->characterCount() - 1);
    if (from >= end)
        return;
    QTextCursor added(editor_->document());
    added.setPosition(from);
    added.setPosition(end, QTextCursor::KeepAnchor);
    if (!readsWithoutOptionalShaping(added.selectedText()))
        reshape_ = true;
}

void SizedTextEditor::editorEdited(const QString& text)
{
    if (std::exchange(reshape_, false)) {
        const FlagScope scope(settingText_);
        applyFont(text);
    }
    emit edited(text);
}

} // namespace quillery
