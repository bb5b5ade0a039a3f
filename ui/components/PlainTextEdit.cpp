#include "ui/components/PlainTextEdit.h"

#include "base/MimeText.h"
#include "ui/components/PlainTextAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <tuple>
#include <utility>

namespace quillery {

namespace {

// What Copy, Cut and a drag give: the value's own characters, and for a drag that ends in the same
// view, which of them.
class SelectionData final : public QMimeData {
public:
    SelectionData(const PlainTextEdit* view, qsizetype start, qsizetype end) : origin(view), from(start), to(end) {}

    QPointer<const QObject> origin;
    qsizetype from;
    qsizetype to;
};

// A character the document makes a paragraph break of.
bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

QString documentText(const QTextDocument& document, qsizetype from, qsizetype to)
{
    if (from >= to)
        return QString();
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Where Qt's steps by words stop besides blanks: ASCII punctuation and symbols, the underscore
// excepted.
bool isWordSeparator(QChar c) { return c.unicode() < 0x80 && c != u'_' && (c.isPunct() || c.isSymbol()); }

// The units of one line of the view from a place in it on, forward or back, over the breaks
// between its pieces as over nothing. joinsNext tells whether a paragraph's end is such a break.
class LineWalk {
public:
    LineWalk(const QTextDocument& document, qsizetype position, std::function<bool(const QTextBlock&)> joinsNext)
        : joinsNext_(std::move(joinsNext))
    {
        enter(document.findBlock(int(position)));
        at_ = std::clamp<qsizetype>(position - block_.position(), 0, text_.size());
    }

    // The unit after the place; nothing at the line's end.
    std::optional<QChar> ahead()
    {
        while (at_ == text_.size()) {
            if (!joinsNext_(block_))
                return std::nullopt;
            enter(block_.next());
        }
        return text_[at_];
    }
    // The unit before the place; nothing at the line's start.
    std::optional<QChar> behind()
    {
        while (at_ == 0) {
            const QTextBlock previous = block_.previous();
            if (!previous.isValid() || !joinsNext_(previous))
                return std::nullopt;
            enter(previous);
            at_ = text_.size();
        }
        return text_[at_ - 1];
    }
    // Past the unit that ahead or behind gave.
    void forward() { ++at_; }
    void back() { --at_; }
    // The place as a document position: after a break where it stands at one.
    [[nodiscard]] qsizetype position() const
    {
        if (at_ == text_.size() && joinsNext_(block_))
            return block_.next().position();
        return block_.position() + at_;
    }

    // Qt's steps by words within a paragraph: a run of separators or of other characters that
    // are no blanks, then the blanks after it; back, the blanks first.
    void stepWordsForward()
    {
        std::optional<QChar> c = ahead();
        if (c && isWordSeparator(*c)) {
            while ((c = ahead()) && isWordSeparator(*c))
                forward();
        } else {
            while ((c = ahead()) && !c->isSpace() && !isWordSeparator(*c))
                forward();
        }
        while ((c = ahead()) && c->isSpace())
            forward();
    }
    void stepWordsBack()
    {
        std::optional<QChar> c;
        while ((c = behind()) && c->isSpace())
            back();
        c = behind();
        if (c && isWordSeparator(*c)) {
            while ((c = behind()) && isWordSeparator(*c))
                back();
        } else {
            while ((c = behind()) && !c->isSpace() && !isWordSeparator(*c))
                back();
        }
    }
    // To the end of the run of separators or of other characters that are no blanks ahead.
    void stepToWordEnd()
    {
        std::optional<QChar> c = ahead();
        if (c && isWordSeparator(*c)) {
            while ((c = ahead()) && isWordSeparator(*c))
                forward();
        } else {
            while ((c = ahead()) && !c->isSpace() && !isWordSeparator(*c))
                forward();
        }
    }

private:
    void enter(const QTextBlock& block)
    {
        block_ = block;
        text_ = block.text();
        at_ = 0;
    }

    const std::function<bool(const QTextBlock&)> joinsNext_;
    QTextBlock block_;
    QString text_;
    qsizetype at_ = 0;
};

// Text a key types, as Qt's editor takes it: printable, a format character, a tab; not with Ctrl
// alone (AltGr gives Ctrl with Alt on some systems).
bool isTypedText(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t'
           || (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// The end of the character (grapheme cluster) that starts at `at`, a CR LF one.
qsizetype characterEnd(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return at;
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
        return at + 2;
    if (isParagraphBreak(text[at]))
        return at + 1;
    // Within a window that grows until the character ends inside it.
    for (qsizetype window = 64;; window *= 2) {
        const QStringView part = text.sliced(at, std::min(window, text.size() - at));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part.data(), int(part.size()));
        const qsizetype end = finder.toNextBoundary();
        if (end > 0 && (end < part.size() || part.size() == text.size() - at))
            return at + end;
    }
}

// The start of the code point (a CR LF whole) that ends at `at`.
qsizetype codePointStart(QStringView text, qsizetype at)
{
    if (at <= 0)
        return 0;
    if (at >= 2 && ((text[at - 1] == u'\n' && text[at - 2] == u'\r')
                    || (text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate())))
        return at - 2;
    return at - 1;
}

} // namespace

PlainTextEdit::PlainTextEdit(QWidget* parent, qsizetype longestShown, TabKey tab)
    : QPlainTextEdit(parent), longestShown_(longestShown)
{
    setTabChangesFocus(tab == TabKey::movesFocus);
    static const bool accessible = (QAccessible::installFactory(&PlainTextAccessible::create), true);
    Q_UNUSED(accessible);
    text_.setLargestViewEdit(longestShown);
    applyTabStop();
    // The value keeps the history: Qt's would bring back the document's characters, not the user's.
    document()->setUndoRedoEnabled(false);
    // Announced before the changed lines are laid out, so that they are laid out once, by the rule.
    connect(document(), &QTextDocument::contentsChange, this, &PlainTextEdit::documentChanged);
    // After the document's change is done, so that what follows the announcement finds it done.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const bool edited = std::exchange(changedByDocument_, false);
        // Where the user's changes lie in the value, taken before lone breaks go.
        std::optional<std::pair<qsizetype, qsizetype>> changed;
        if (edited && changedFrom_ <= changedTo_ && !loads()) {
            const auto valuePosition = [this](qsizetype at) {
                return text_.toText(fromDocument(std::min(at, documentLength())));
            };
            changed.emplace(valuePosition(changedFrom_), valuePosition(changedTo_));
        }
        dropLoneBreaksNearChanges();
        if (!edited)
            return;
        if (changed)
            editedAtOnce(changed->first, changed->second);
        announceEdit();
    });
    // What a change of the document replaced: the selection as the user leaves it, and as it was
    // when Qt began to handle a key or an input method (see HeldSelection), whose changes may come
    // after the selection moved.
    connect(this, &QPlainTextEdit::selectionChanged, this, &PlainTextEdit::noteSelection);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PlainTextEdit::noteSelection);
}

bool PlainTextEdit::holdsRunTooLongToWrapByWords(QStringView text)
{
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > kLongestRunWrappedByWords)
            return true;
    }
    return false;
}

void PlainTextEdit::fitLayoutTo(QStringView text) { setWrapsAnywhere(holdsRunTooLongToWrapByWords(text)); }

void PlainTextEdit::fitLayoutToChange(int from, int charsRemoved, int charsAdded)
{
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    if (!anywhere) {
        // Only a run through the changed place can be new (a removed blank joins two): the added
        // text and as much around it as makes a run too long.
        const int reach = int(kLongestRunWrappedByWords);
        const int end = document()->characterCount() - 1;
        // Line breaks come as U+2029, a blank like any other.
        if (holdsRunTooLongToWrapByWords(documentText(*document(), std::max(0, from - reach),
                                                      std::min(end, from + charsAdded + reach))))
            setWrapsAnywhere(true);
    } else if (charsRemoved > 0) {
        setWrapsAnywhere(holdsRunTooLongToWrapByWords(text_.shown())
                         || holdsRunTooLongToWrapByWords(text_.shownTail()));
    }
}

void PlainTextEdit::setWrapsAnywhere(bool anywhere)
{
    const QTextOption::WrapMode mode = anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

void PlainTextEdit::applyTabStop()
{
    const qreal distance = QFontMetricsF(font()).horizontalAdvance(QString(kSpacesPerTab, u' '));
    if (tabStopDistance() != distance)
        setTabStopDistance(distance);
}

void PlainTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyTabStop();
    else if (event->type() == QEvent::ReadOnlyChange)
        updateInputMethod();
}

void PlainTextEdit::showValue(const QString& value)
{
    if (value == this->value())
        return;
    display(text_.take(value, longestShown_));
}

void PlainTextEdit::replaceValue(const QString& value)
{
    if (value == this->value())
        return;
    const qsizetype length = this->value().size();
    follow(text_.replace(0, length, value, ExactText::EditKind::other), 0);
}

void PlainTextEdit::takeValue(const QString& value, qsizetype shown)
{
    if (loadCursor_)
        loadCursor_ = 0;
    display(text_.take(value, shown));
}

void PlainTextEdit::showStartAgain(qsizetype shown) { display(text_.showStart(shown)); }

void PlainTextEdit::showMore(qsizetype end)
{
    const qsizetype at = toDocument(text_.startViewLength());
    const QStringView more = text_.showMore(end);
    if (!more.isEmpty())
        insertPieces(at, at, more.toString());
    if (!text_.showsPart())
        checkInStep();
}

void PlainTextEdit::showValueAnew(qsizetype cursor)
{
    display(text_.showStart(longestShown_));
    placeCursor(cursor);
}

void PlainTextEdit::showInsertion(qsizetype cursor)
{
    showMore(text_.unshownEnd());
    placeCursor(cursor);
}

void PlainTextEdit::display(QStringView text)
{
    replaceDocument(text.size() == value().size() ? value() : text.toString());
    noteSelection();
    updateToolTip();
    checkInStep();
}

bool PlainTextEdit::documentShowsValue() const
{
    const qsizetype length = document()->characterCount() - 1;
    return length == documentLength() && documentText(*document(), 0, length) == documentForm(0, length);
}

qsizetype PlainTextEdit::fromDocument(qsizetype documentPosition) const
{
    return documentPosition - (std::lower_bound(breaks_.begin(), breaks_.end(), documentPosition) - breaks_.begin());
}

qsizetype PlainTextEdit::toDocument(qsizetype viewPosition, bool afterBreaks) const
{
    // Break i stands at view position breaks_[i] - i, which never falls as i grows.
    qsizetype low = 0;
    qsizetype high = qsizetype(breaks_.size());
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const qsizetype at = breaks_[std::size_t(middle)] - middle;
        if (at < viewPosition || (afterBreaks && at == viewPosition))
            low = middle + 1;
        else
            high = middle;
    }
    return viewPosition + low;
}

bool PlainTextEdit::isBreak(qsizetype documentPosition) const
{
    return std::binary_search(breaks_.begin(), breaks_.end(), documentPosition);
}

QString PlainTextEdit::documentForm(qsizetype from, qsizetype to) const
{
    QString form;
    form.reserve(to - from);
    auto next = std::lower_bound(breaks_.begin(), breaks_.end(), from);
    for (qsizetype at = from; at < to;) {
        const qsizetype end = next != breaks_.end() ? std::min(*next, to) : to;
        form += text_.viewForm(fromDocument(at), fromDocument(end));
        at = end;
        if (next != breaks_.end() && *next == at && at < to) {
            form += QChar::ParagraphSeparator;
            ++at;
            ++next;
        }
    }
    return form;
}

PlainTextEdit::Pieces PlainTextEdit::piecesOf(const QString& text, qsizetype before, qsizetype after) const
{
    Pieces pieces;
    const qsizetype longest = longestParagraph_;
    qsizetype run = before;
    qsizetype position = 0;
    qsizetype lastCut = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (isParagraphBreak(c)) {
            run = 0;
            // A CR LF is one paragraph break.
            if (!(c == u'\n' && at > 0 && text[at - 1] == u'\r'))
                ++position;
            continue;
        }
        if (run >= longest && !c.isLowSurrogate() && !c.isMark()) {
            pieces.text += QStringView(text).sliced(lastCut, at - lastCut);
            pieces.text += QChar::ParagraphSeparator;
            lastCut = at;
            pieces.breaks.push_back(position++);
            run = 0;
        }
        ++run;
        ++position;
    }
    // The paragraph after it would grow past the limit: it starts a piece of its own.
    const bool breakAfter = after > 0 && run > 0 && !text.isEmpty() && run + after > longest;
    if (pieces.breaks.empty() && !breakAfter) {
        pieces.text = text;
        pieces.length = position;
        return pieces;
    }
    pieces.text += QStringView(text).sliced(lastCut);
    if (breakAfter) {
        pieces.text += QChar::ParagraphSeparator;
        pieces.breaks.push_back(position++);
    }
    pieces.length = position;
    return pieces;
}

void PlainTextEdit::spliceBreaks(qsizetype from, qsizetype to, qsizetype inserted, const std::vector<qsizetype>& added)
{
    const auto first = std::lower_bound(breaks_.begin(), breaks_.end(), from);
    const auto last = std::lower_bound(first, breaks_.end(), to);
    const qsizetype shift = inserted - (to - from);
    for (auto later = last; later != breaks_.end(); ++later)
        *later += shift;
    const auto gone = breaks_.erase(first, last);
    const auto in = breaks_.insert(gone, added.begin(), added.end());
    for (auto moved = in; moved != in + qsizetype(added.size()); ++moved)
        *moved += from;
}

void PlainTextEdit::insertPieces(qsizetype from, qsizetype to, const QString& text, bool typed)
{
    const QTextBlock start = document()->findBlock(int(from));
    const QTextBlock end = document()->findBlock(int(to));
    const qsizetype before = from - start.position();
    const qsizetype after = end.position() + end.length() - 1 - to;
    // Typing grows the piece it goes into, as it does when Qt takes it.
    const bool grows = typed && std::none_of(text.begin(), text.end(), isParagraphBreak);
    Pieces pieces = longestParagraph_ == kShowsWhole || grows ? Pieces{text, {}, text.size()}
                                                               : piecesOf(text, before, after);
    const QScopedValueRollback applying(applying_, true);
    const quint64 seen = changesSeen_;
    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    cursor.insertText(pieces.text);
    // Inside an edit block under way the document tells the change at the block's end.
    if (changesSeen_ == seen)
        skipNextChange_ = true;
    if (longestParagraph_ == kShowsWhole)
        return;
    spliceBreaks(from, to, pieces.length, pieces.breaks);
    dropLoneBreaks(from, from + pieces.length);
}

void PlainTextEdit::dropLoneBreaks(qsizetype from, qsizetype to)
{
    const QTextDocument& shown = *document();
    const auto alone = [&](qsizetype at) {
        return at == 0 || at == shown.characterCount() - 2 || shown.characterAt(int(at - 1)) == QChar::ParagraphSeparator
               || shown.characterAt(int(at + 1)) == QChar::ParagraphSeparator;
    };
    // From the last, so that those before keep their places.
    const qsizetype first = std::lower_bound(breaks_.begin(), breaks_.end(), from - 1) - breaks_.begin();
    for (qsizetype index = std::upper_bound(breaks_.begin(), breaks_.end(), to + 1) - breaks_.begin(); index > first;) {
        const qsizetype at = breaks_[std::size_t(--index)];
        if (!alone(at))
            continue;
        const QScopedValueRollback applying(applying_, true);
        QTextCursor cursor(document());
        cursor.setPosition(int(at));
        cursor.deleteChar();
        spliceBreaks(at, at + 1, 0);
    }
}

void PlainTextEdit::checkInStep() const
{
    Q_ASSERT_X(documentShowsValue(), "PlainTextEdit", "the document parted from the value");
}

void PlainTextEdit::replaceDocument(const QString& text)
{
    const QScopedValueRollback applying(applying_, true);
    // Chosen for the whole text before it goes in, which lays it out.
    const QScopedValueRollback fitted(fittedWhole_, true);
    fitLayoutTo(text);
    // As setPlainText, but laid out once: setPlainText lays a long line out again as it formats it.
    clear();
    breaks_.clear();
    if (!text.isEmpty()) {
        const Pieces pieces = longestParagraph_ == kShowsWhole ? Pieces{text, {}, 0} : piecesOf(text, 0, 0);
        QTextCursor(document()).insertText(pieces.text);
        breaks_ = pieces.breaks;
    }
    moveCursor(QTextCursor::Start);
}

void PlainTextEdit::documentChanged(int from, int removed, int added)
{
    ++changesSeen_;
    if (!applying_ && !std::exchange(skipNextChange_, false))
        takeDocumentChange(from, removed, added);
    if (!fittedWhole_)
        fitLayoutToChange(from, removed, added);
}

void PlainTextEdit::takeDocumentChange(qsizetype from, qsizetype removed, qsizetype added)
{
    // Qt counts the document's closing paragraph break in some changes; the text has none.
    const qsizetype before = documentLength();
    const qsizetype now = document()->characterCount() - 1;
    removed = std::min(removed, before - from);
    added = std::min(added, now - from);
    if (from < 0 || from > before || removed < 0 || added < 0 || now - before != added - removed) {
        // Not told as it happened: the whole shown text is taken again.
        from = 0;
        removed = before;
        added = now;
    }
    QString inserted = documentText(*document(), from, from + added);
    if (removed > 0 && added > 0) {
        // A change as Qt tells it may span text it left alone (a change of format; an input
        // method's commit, told as a change of its whole paragraph): the edit is what lies between
        // the common start and the common end of the text before and after it, that end after the
        // cursor, which an edit leaves at the end of what it inserted.
        const QString was = documentForm(from, from + removed);
        const qsizetype afterCursor = std::max<qsizetype>(0, from + added - textCursor().position());
        const qsizetype shorter = std::min(removed, added);
        qsizetype sameEnd = 0;
        while (sameEnd < std::min(shorter, afterCursor) && was[removed - 1 - sameEnd] == inserted[added - 1 - sameEnd])
            ++sameEnd;
        qsizetype same = 0;
        while (same < shorter - sameEnd && was[same] == inserted[same])
            ++same;
        inserted = inserted.sliced(same, added - same - sameEnd);
        from += same;
        removed -= same + sameEnd;
        added = inserted.size();
    }
    if (removed == 0 && added == 0)
        return;
    // The view's breaks in what went go with it; the edit of the value is what is left.
    const qsizetype breaksGone = std::lower_bound(breaks_.begin(), breaks_.end(), from + removed)
                                 - std::lower_bound(breaks_.begin(), breaks_.end(), from);
    const qsizetype viewFrom = fromDocument(from);
    spliceBreaks(from, from + removed, added);
    changedFrom_ = std::min(changedFrom_, from);
    changedTo_ = std::max(changedTo_, from + added);
    const bool selected = selectionStart_ < selectionEnd_;
    // An edit of a selection that reaches the end of the shown start takes the rest with it.
    const bool withRest = text_.showsPart() && removed > 0 && from + removed == before && selected
                          && selectionEnd_ == before && selectionStart_ <= from;
    ExactText::EditKind kind = ExactText::EditKind::other;
    if (removed == 0 && !inserted.contains(QChar::ParagraphSeparator))
        kind = ExactText::EditKind::typing;
    else if (added == 0 && !selected)
        kind = ExactText::EditKind::erasing;
    const qsizetype viewRemoved = removed - breaksGone;
    if (viewRemoved > 0 || added > 0) {
        text_.viewChanged(viewFrom, viewFrom + viewRemoved, ExactText::typedForm(std::move(inserted)), withRest, kind);
        changedByDocument_ = true;
    }
    checkInStep();
}

void PlainTextEdit::noteSelection()
{
    if (selectionHeld_)
        return;
    const QTextCursor cursor = textCursor();
    selectionStart_ = cursor.selectionStart();
    selectionEnd_ = cursor.selectionEnd();
}

std::pair<qsizetype, qsizetype> PlainTextEdit::selectedRange(const QTextCursor& cursor) const
{
    const qsizetype from = text_.toText(fromDocument(cursor.selectionStart()));
    const bool toTheRest = cursor.hasSelection() && cursor.selectionEnd() >= documentLength();
    return {from, toTheRest ? value().size() : text_.toText(fromDocument(cursor.selectionEnd()))};
}

void PlainTextEdit::edit(qsizetype from, qsizetype to, const QString& inserted, ExactText::EditKind kind)
{
    const bool loading = loads();
    follow(text_.replace(from, to, inserted, kind), from + inserted.size(), kind == ExactText::EditKind::typing);
    // A load follows what it brings in itself.
    if (!loading && !loads())
        editedAtOnce(from, from + inserted.size());
    showCursor();
    announceEdit();
}

void PlainTextEdit::showCursor()
{
    // During a load the cursor is not where the view shows it yet.
    if (!loadCursor_)
        ensureCursorVisible();
}

void PlainTextEdit::follow(const std::optional<ExactText::ViewEdit>& edit, qsizetype cursor, bool typed)
{
    if (!edit) {
        showValueAnew(cursor);
        return;
    }
    applyToDocument(*edit, typed);
    if (edit->inPieces)
        showInsertion(cursor);
    else
        placeCursor(cursor);
    checkInStep();
}

void PlainTextEdit::applyToDocument(const ExactText::ViewEdit& edit, bool typed)
{
    // A change of the part the view is still to take.
    if (edit.from == edit.to && edit.text.isEmpty())
        return;
    if (edit.from == 0 && edit.to == document()->characterCount() - 1 - qsizetype(breaks_.size())) {
        replaceDocument(edit.text);
        return;
    }
    // The breaks at either end of what goes stay.
    const qsizetype from = toDocument(edit.from, edit.from < edit.to);
    const qsizetype to = std::max(from, toDocument(edit.to));
    if (from == to && edit.text.isEmpty())
        return;
    insertPieces(from, to, edit.text, typed);
}

void PlainTextEdit::placeCursor(qsizetype valuePosition)
{
    if (loadCursor_) {
        loadCursor_ = valuePosition;
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(toDocument(text_.toView(std::min(valuePosition, text_.shownLength())))));
    setTextCursor(cursor);
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || isReadOnly())
        return;
    const auto [from, to] = selectedRange(textCursor());
    insertData(*source, from, to);
}

void PlainTextEdit::insertData(const QMimeData& source, qsizetype from, qsizetype to)
{
    if (source.formats().isEmpty())
        return;
    const std::optional<QString> inserted = plainTextOf(source);
    if (!inserted || (inserted->isEmpty() && from == to))
        return;
    edit(from, to, *inserted, ExactText::EditKind::other);
}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // A text that is U+FEFF alone is text all the same.
    const std::optional<QString> text = source ? plainTextOf(*source) : std::nullopt;
    return text && !text->isEmpty();
}

QMimeData* PlainTextEdit::createMimeDataFromSelection() const
{
    const auto [from, to] = selectedRange(textCursor());
    auto* selection = new SelectionData(this, from, to);
    selection->setText(value().mid(from, to - from));
    return selection;
}

void PlainTextEdit::dropEvent(QDropEvent* event)
{
    const QMimeData* dropped = event->mimeData();
    const QString inserted =
        dropped && !dropped->formats().isEmpty() ? plainTextOf(*dropped).value_or(QString()) : QString();
    if (isReadOnly() || inserted.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    const qsizetype at = text_.toText(fromDocument(cursorForPosition(event->position().toPoint()).position()));
    const auto* own = dynamic_cast<const SelectionData*>(dropped);
    const auto [from, to] = selectedRange(textCursor());
    const bool move = event->dropAction() == Qt::MoveAction && own && own->origin == this && own->from == from
                      && own->to == to;
    // Qt's own handling ends the drag's feedback in the view; it finds nothing to insert.
    QMimeData nothing;
    QDropEvent ended(event->position(), event->possibleActions(), &nothing, event->buttons(), event->modifiers(),
                     event->type());
    QPlainTextEdit::dropEvent(&ended);
    if (move)
        moveSelection(at);
    else
        edit(at, at, inserted, ExactText::EditKind::other);
    event->acceptProposedAction();
}

void PlainTextEdit::moveSelection(qsizetype to)
{
    const auto [from, end] = selectedRange(textCursor());
    if (to >= from && to <= end)
        return;
    const QString moved = value().mid(from, end - from);
    const qsizetype target = to > end ? to - moved.size() : to;
    // Both into the text first: when either cannot go into the view as an edit, the view shows the
    // text anew once.
    const std::optional<ExactText::ViewEdit> removal = text_.replace(from, end, QString(), ExactText::EditKind::other);
    const std::optional<ExactText::ViewEdit> insertion =
        text_.replace(target, target, moved, ExactText::EditKind::partOfLast);
    if (removal && insertion) {
        applyToDocument(*removal);
        applyToDocument(*insertion);
        if (insertion->inPieces)
            showInsertion(target + moved.size());
        else
            placeCursor(target + moved.size());
        checkInStep();
        // Where the selection went and where it was.
        if (!loads())
            editedAtOnce(std::min(from, target), std::min(std::max(end, target + moved.size()), value().size()));
    } else {
        showValueAnew(target + moved.size());
    }
    showCursor();
    announceEdit();
}

void PlainTextEdit::step(bool back)
{
    if (isReadOnly() && !takesInputAside())
        return;
    // After the keys that wait for a load's end, not before them.
    if (takesInputAside() && !waitingInput_.empty()) {
        waitingInput_.push_back([this, back] { step(back); });
        return;
    }
    const std::optional<ExactText::Stepped> stepped = back ? text_.undo() : text_.redo();
    if (!stepped)
        return;
    if (takesInputAside())
        editedDuringLoad(0, -1);
    if (stepped->showAnew) {
        showValueAnew(stepped->cursor);
    } else {
        for (const ExactText::ViewEdit& edit : stepped->edits)
            applyToDocument(edit);
        if (text_.showsPart() && std::any_of(stepped->edits.begin(), stepped->edits.end(),
                                             [](const ExactText::ViewEdit& edit) { return edit.inPieces; }))
            showInsertion(stepped->cursor);
        else
            placeCursor(stepped->cursor);
        checkInStep();
        if (!loads()) {
            // Around all that the step changed.
            qsizetype from = value().size();
            qsizetype to = 0;
            for (const ExactText::ViewEdit& edit : stepped->edits) {
                const qsizetype at = text_.toText(edit.from);
                from = std::min(from, at);
                to = std::max(to, std::min(at + edit.text.size(), value().size()));
            }
            if (from <= to)
                editedAtOnce(from, to);
        }
    }
    showCursor();
    announceEdit();
}

void PlainTextEdit::announceEdit()
{
    changedByDocument_ = false;
    updateToolTip();
    emit valueEdited(value());
}

bool PlainTextEdit::handleKeyAtBreak(QKeyEvent* event)
{
    if (breaks_.empty())
        return false;
    const bool erasing = event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    const bool deleting = event->matches(QKeySequence::Delete);
    QTextCursor cursor = textCursor();
    const int at = cursor.position();
    if ((erasing || deleting) && !cursor.hasSelection() && !isReadOnly()) {
        // The character beyond the break goes, not the break.
        if (erasing ? at > 1 && isBreak(at - 1) : isBreak(at)) {
            cursor.setPosition(erasing ? at - 1 : at + 1);
            setTextCursor(cursor);
        }
        return false;
    }
    const bool stepping = event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::MoveToPreviousChar)
                          || event->matches(QKeySequence::SelectNextChar)
                          || event->matches(QKeySequence::SelectPreviousChar);
    if (stepping) {
        QPlainTextEdit::keyPressEvent(event);
        const int now = textCursor().position();
        // Over a break alone: on to the next character.
        if (now != at && fromDocument(now) == fromDocument(at) && (isBreak(std::min(now, at))))
            QPlainTextEdit::keyPressEvent(event);
        return true;
    }
    if (!isPiece(cursor.block()))
        return false;
    // By words, within the line as if it were one paragraph; at its own start or end Qt goes on to
    // the line before or after, or joins them.
    const bool selectNext = event->matches(QKeySequence::SelectNextWord);
    const bool selectPrevious = event->matches(QKeySequence::SelectPreviousWord);
    const bool next = selectNext || event->matches(QKeySequence::MoveToNextWord);
    if (next || selectPrevious || event->matches(QKeySequence::MoveToPreviousWord)) {
        // As Qt's: left and right as the paragraph runs.
        const bool forward = next != (cursor.block().textDirection() == Qt::RightToLeft);
        if (forward ? at == lineEnd(at) : at == lineStart(at))
            return false;
        const bool selecting = selectNext || selectPrevious;
        cursor.setPosition(int(wordStep(at, forward)), selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        if (selecting)
            offerPrimarySelection();
        event->accept();
        return true;
    }
    if (isReadOnly())
        return false;
    const bool toWordStart = event->matches(QKeySequence::DeleteStartOfWord);
    if ((toWordStart || event->matches(QKeySequence::DeleteEndOfWord)) && !cursor.hasSelection()) {
        if (toWordStart ? at == lineStart(at) : at == lineEnd(at))
            return false;
        const qsizetype to = wordStep(at, !toWordStart);
        eraseDocument(std::min<qsizetype>(at, to), std::max<qsizetype>(at, to), ExactText::EditKind::erasing);
        event->accept();
        return true;
    }
    if (event->matches(QKeySequence::DeleteEndOfLine)) {
        const qsizetype end = lineEnd(at);
        const qsizetype anchor = cursor.anchor();
        eraseDocument(std::min(anchor, end), std::max(anchor, end),
                      cursor.hasSelection() ? ExactText::EditKind::other : ExactText::EditKind::erasing);
        event->accept();
        return true;
    }
    return false;
}

void PlainTextEdit::eraseDocument(qsizetype from, qsizetype to, ExactText::EditKind kind)
{
    QTextCursor range = textCursor();
    range.setPosition(int(from));
    range.setPosition(int(to), QTextCursor::KeepAnchor);
    const auto [valueFrom, valueTo] = selectedRange(range);
    if (valueFrom < valueTo)
        edit(valueFrom, valueTo, QString(), kind);
}

bool PlainTextEdit::joinsNext(const QTextBlock& block) const
{
    return !breaks_.empty() && block.isValid() && isBreak(block.position() + block.length() - 1);
}

bool PlainTextEdit::isPiece(const QTextBlock& block) const { return joinsNext(block) || joinsNext(block.previous()); }

qsizetype PlainTextEdit::lineStart(qsizetype documentPosition) const
{
    QTextBlock block = document()->findBlock(int(documentPosition));
    while (joinsNext(block.previous()))
        block = block.previous();
    return block.position();
}

qsizetype PlainTextEdit::lineEnd(qsizetype documentPosition) const
{
    QTextBlock block = document()->findBlock(int(documentPosition));
    while (joinsNext(block))
        block = block.next();
    return block.position() + block.length() - 1;
}

qsizetype PlainTextEdit::wordStep(qsizetype documentPosition, bool forward) const
{
    LineWalk walk(*document(), documentPosition, [this](const QTextBlock& block) { return joinsNext(block); });
    if (forward)
        walk.stepWordsForward();
    else
        walk.stepWordsBack();
    return walk.position();
}

std::pair<qsizetype, qsizetype> PlainTextEdit::wordAt(qsizetype documentPosition) const
{
    LineWalk walk(*document(), documentPosition, [this](const QTextBlock& block) { return joinsNext(block); });
    // Qt's start of a word: back from one unit on, or at the line's end from there, unless a blank
    // or a separator ends the line; none at its start.
    if (const std::optional<QChar> before = walk.behind()) {
        if (walk.ahead()) {
            walk.forward();
            walk.stepWordsBack();
        } else if (!before->isSpace() && !isWordSeparator(*before)) {
            walk.stepWordsBack();
        }
    }
    const qsizetype start = walk.position();
    walk.stepToWordEnd();
    return {start, walk.position()};
}

QString PlainTextEdit::lineText(qsizetype from, qsizetype to) const
{
    QString text = documentText(*document(), from, to);
    // Without the breaks, in one pass.
    auto next = std::lower_bound(breaks_.begin(), breaks_.end(), from);
    qsizetype kept = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (next != breaks_.end() && *next == from + at) {
            ++next;
            continue;
        }
        text[kept++] = text[at];
    }
    text.truncate(kept);
    return text;
}

QString PlainTextEdit::readableText(qsizetype from, qsizetype to) const
{
    QString text = documentText(*document(), from, std::min(to, document()->characterCount() - qsizetype(1)));
    auto next = std::lower_bound(breaks_.begin(), breaks_.end(), from);
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (next != breaks_.end() && *next == from + at) {
            text[at] = QChar(0x2060);
            ++next;
        } else if (text[at] == QChar::ParagraphSeparator) {
            text[at] = u'\n';
        }
    }
    return text;
}

std::pair<qsizetype, qsizetype> PlainTextEdit::surroundingWindow() const
{
    // The cursor's piece and those beside it in its line.
    const QTextBlock block = textCursor().block();
    const QTextBlock first = joinsNext(block.previous()) ? block.previous() : block;
    const QTextBlock last = joinsNext(block) ? block.next() : block;
    return {first.position(), last.position() + last.length() - 1};
}

bool PlainTextEdit::event(QEvent* event)
{
    // Qt's editor keeps its editing keys from the window's shortcuts only while it is editable.
    if (event->type() == QEvent::ShortcutOverride && takesInputAside()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (roleDuringLoad(*key) != KeyRole::none || key->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

bool PlainTextEdit::focusNextPrevChild(bool next)
{
    // Where Tab types, it is a character also while a load takes the input (the view is read-only
    // to Qt then); Shift+Tab moves back in any editor, as it types nothing.
    if (next && !tabChangesFocus() && (!isReadOnly() || takesInputAside()))
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void PlainTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (takesInputAside()) {
        takeKeyAside(*event);
        return;
    }
    const exact_text::HeldSelection held(selectionHeld_, [this] { noteSelection(); });
    if (exact_text::handleEditKey(*event, !isReadOnly(), true, false, [this](bool back) { step(back); }, {}))
        return;
    if (handleKeyAtBreak(event))
        return;
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        // Shift+Enter breaks the line as Enter does: a line feed, not U+2028.
        QKeyEvent enter(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&enter);
        event->setAccepted(enter.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PlainTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (takesInputAside()) {
        takeInputMethodAside(*event);
        return;
    }
    const exact_text::HeldSelection held(selectionHeld_, [this] { noteSelection(); });
    if (commitOverBreaks(*event))
        return;
    QPlainTextEdit::inputMethodEvent(event);
}

bool PlainTextEdit::commitOverBreaks(const QInputMethodEvent& event)
{
    const QTextCursor cursor = textCursor();
    if (breaks_.empty() || isReadOnly() || (event.replacementStart() == 0 && event.replacementLength() == 0)
        || cursor.hasSelection() || !isPiece(cursor.block()))
        return false;
    // Counted as in the text around the cursor that the input method was given, without breaks,
    // within the line.
    const qsizetype at = fromDocument(cursor.position());
    const qsizetype first = fromDocument(lineStart(cursor.position()));
    const qsizetype last = fromDocument(lineEnd(cursor.position()));
    const qsizetype from = std::clamp<qsizetype>(at + event.replacementStart(), first, last);
    const qsizetype to = std::clamp<qsizetype>(from + event.replacementLength(), from, last);
    commit(text_.toText(from), text_.toText(to), event.commitString());
    if (!event.preeditString().isEmpty() || !event.attributes().isEmpty()) {
        QInputMethodEvent preedit(event.preeditString(), event.attributes());
        QPlainTextEdit::inputMethodEvent(&preedit);
    }
    return true;
}

void PlainTextEdit::commit(qsizetype from, qsizetype to, const QString& text)
{
    if (from == to && text.isEmpty())
        return;
    QString typed = ExactText::typedForm(text);
    ExactText::EditKind kind = ExactText::EditKind::other;
    if (from == to && std::none_of(typed.begin(), typed.end(), isParagraphBreak))
        kind = ExactText::EditKind::typing;
    else if (typed.isEmpty())
        kind = ExactText::EditKind::erasing;
    edit(from, to, typed, kind);
}

QVariant PlainTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const { return inputMethodQuery(query, QVariant()); }

QVariant PlainTextEdit::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    if (takesInputAside()) {
        // The text is still coming, and the input goes where the load leaves the cursor.
        switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImSurroundingText:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
        case Qt::ImCurrentSelection:
            return QString();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
            return 0;
        default:
            return QPlainTextEdit::inputMethodQuery(query, std::move(argument));
        }
    }
    const QTextCursor cursor = textCursor();
    if (breaks_.empty() || !isPiece(cursor.block()))
        return QPlainTextEdit::inputMethodQuery(query, std::move(argument));
    const auto [from, to] = surroundingWindow();
    const auto relative = [&, from = from](qsizetype position) {
        return int(fromDocument(position) - fromDocument(from));
    };
    switch (query) {
    case Qt::ImSurroundingText:
        return lineText(from, to);
    case Qt::ImCursorPosition:
        return relative(cursor.position());
    case Qt::ImAnchorPosition:
        return relative(cursor.anchor());
    case Qt::ImTextBeforeCursor:
        return lineText(from, cursor.position());
    case Qt::ImTextAfterCursor:
        return lineText(cursor.position(), to);
    case Qt::ImCurrentSelection:
        return text_.viewForm(fromDocument(cursor.selectionStart()), fromDocument(cursor.selectionEnd()));
    default:
        return QPlainTextEdit::inputMethodQuery(query, std::move(argument));
    }
}

void PlainTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (takeMouseAside(*event))
        return;
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    doubleClickedAt_ = QDateTime::currentMSecsSinceEpoch();
    doubleClickPoint_ = event->position().toPoint();
    const QTextCursor hit = cursorForPosition(doubleClickPoint_);
    if (breaks_.empty() || !isPiece(hit.block()))
        return;
    // The word over the breaks, as in the paragraph the line would be.
    std::tie(dragFrom_, dragTo_) = wordAt(hit.position());
    dragUnit_ = DragUnit::word;
    select(dragFrom_, dragTo_);
    offerPrimarySelection();
}

void PlainTextEdit::mousePressEvent(QMouseEvent* event)
{
    if (takeMouseAside(*event))
        return;
    dragUnit_ = DragUnit::none;
    QPlainTextEdit::mousePressEvent(event);
    // A triple-click selects the line and its break, as Qt selects a paragraph.
    const bool tripleClick = event->button() == Qt::LeftButton
                             && QDateTime::currentMSecsSinceEpoch() - doubleClickedAt_ < QApplication::doubleClickInterval()
                             && (event->position().toPoint() - doubleClickPoint_).manhattanLength()
                                    < QApplication::startDragDistance();
    if (!tripleClick)
        return;
    doubleClickedAt_ = 0;
    const QTextCursor hit = cursorForPosition(event->position().toPoint());
    if (breaks_.empty() || !isPiece(hit.block()))
        return;
    std::tie(dragFrom_, dragTo_) = lineAt(hit.position());
    dragUnit_ = DragUnit::line;
    select(dragFrom_, dragTo_);
    offerPrimarySelection();
}

void PlainTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (takeMouseAside(*event))
        return;
    QPlainTextEdit::mouseMoveEvent(event);
    if (dragUnit_ == DragUnit::none || !(event->buttons() & Qt::LeftButton))
        return;
    // By whole words or lines over the breaks, from the one clicked to the one under the mouse.
    const qsizetype at = cursorForPosition(event->position().toPoint()).position();
    const auto [from, to] = dragUnit_ == DragUnit::word ? wordAt(at) : lineAt(at);
    if (from < dragFrom_)
        select(dragTo_, from);
    else
        select(dragFrom_, std::max(to, dragTo_));
}

void PlainTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (takeMouseAside(*event))
        return;
    // A drag by words or lines ends with the selection it made.
    const bool draggedByUnits = std::exchange(dragUnit_, DragUnit::none) != DragUnit::none;
    QPlainTextEdit::mouseReleaseEvent(event);
    if (draggedByUnits)
        offerPrimarySelection();
}

std::pair<qsizetype, qsizetype> PlainTextEdit::lineAt(qsizetype documentPosition) const
{
    return {lineStart(documentPosition), std::min(lineEnd(documentPosition) + 1, documentLength())};
}

void PlainTextEdit::select(qsizetype anchor, qsizetype position)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(anchor));
    cursor.setPosition(int(position), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void PlainTextEdit::offerPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (textCursor().hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

void PlainTextEdit::beginLoad(qsizetype cursor)
{
    loadCursor_ = cursor;
    updateInputMethod();
}

void PlainTextEdit::endLoad()
{
    if (!loadCursor_)
        return;
    const qsizetype cursor = *std::exchange(loadCursor_, std::nullopt);
    placeCursor(cursor);
    updateInputMethod();
}

void PlainTextEdit::applyWaitingInput()
{
    // In order, until one begins a load again; the rest wait for its end.
    while (!waitingInput_.empty() && !loadCursor_) {
        const std::function<void()> next = std::move(waitingInput_.front());
        waitingInput_.pop_front();
        next();
    }
}

void PlainTextEdit::setTakesInputWhileLoading(bool takes)
{
    takesInputWhileLoading_ = takes;
    updateInputMethod();
}

void PlainTextEdit::updateInputMethod()
{
    const bool enabled = !isReadOnly() || takesInputAside();
    if (testAttribute(Qt::WA_InputMethodEnabled) == enabled)
        return;
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

PlainTextEdit::KeyRole PlainTextEdit::roleDuringLoad(const QKeyEvent& event)
{
    using Key = QKeySequence::StandardKey;
    const auto matchesAny = [&](std::initializer_list<Key> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](Key key) { return event.matches(key); });
    };
    const bool backspace = event.key() == Qt::Key_Backspace;
    if ((backspace && !(event.modifiers() & ~Qt::ShiftModifier))
        || matchesAny({Key::Undo, Key::Redo, Key::Paste, Key::Delete, Key::InsertParagraphSeparator,
                       Key::InsertLineSeparator})
        || isTypedText(event))
        return KeyRole::edit;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return KeyRole::view;
    default:
        break;
    }
    if (matchesAny({Key::SelectAll, Key::Cut, Key::Copy, Key::DeleteStartOfWord, Key::DeleteEndOfWord,
                    Key::DeleteEndOfLine, Key::DeleteCompleteLine}))
        return KeyRole::view;
    return KeyRole::none;
}

void PlainTextEdit::takeKeyAside(QKeyEvent& event)
{
    const KeyRole role = roleDuringLoad(event);
    if (role == KeyRole::none) {
        event.ignore();
        return;
    }
    event.accept();
    // Copy takes what the mouse selected meanwhile, unless keys before it wait.
    if (waitingInput_.empty() && event.matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (role == KeyRole::edit && waitingInput_.empty()) {
        applyKeyAside(event);
        return;
    }
    waitingInput_.push_back([this, key = std::shared_ptr<QKeyEvent>(event.clone())] { keyPressEvent(key.get()); });
}

void PlainTextEdit::applyKeyAside(const QKeyEvent& event)
{
    const qsizetype at = std::clamp<qsizetype>(*loadCursor_, 0, value().size());
    if (event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo)) {
        step(event.matches(QKeySequence::Undo));
        return;
    }
    qsizetype from = at;
    if (event.matches(QKeySequence::Paste)) {
        if (const QMimeData* offered = QGuiApplication::clipboard()->mimeData())
            insertData(*offered, at, at);
    } else if (event.matches(QKeySequence::InsertParagraphSeparator) || event.matches(QKeySequence::InsertLineSeparator)) {
        edit(at, at, QStringLiteral("\n"), ExactText::EditKind::other);
    } else if (event.key() == Qt::Key_Backspace) {
        from = codePointStart(value(), at);
        if (from < at)
            edit(from, at, QString(), ExactText::EditKind::erasing);
    } else if (event.matches(QKeySequence::Delete)) {
        if (at < value().size())
            edit(at, characterEnd(value(), at), QString(), ExactText::EditKind::erasing);
    } else {
        edit(at, at, event.text(), ExactText::EditKind::typing);
    }
    followEditAside(from);
}

void PlainTextEdit::followEditAside(qsizetype from)
{
    // A load begun anew follows the whole value itself.
    if (loadCursor_ && *loadCursor_ >= from)
        editedDuringLoad(from, *loadCursor_);
}

void PlainTextEdit::editedDuringLoad(qsizetype, qsizetype) {}

void PlainTextEdit::editedAtOnce(qsizetype, qsizetype) {}

bool PlainTextEdit::takeMouseAside(const QMouseEvent& event)
{
    if (!takesInputAside())
        return false;
    const Qt::MouseButtons placing = Qt::LeftButton | Qt::MiddleButton;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The view is to show the cursor where it was pressed, not where the load leaves it.
        if (!(event.button() & placing))
            return false;
        break;
    case QEvent::MouseButtonRelease:
        if (waitingInput_.empty() || !(event.button() & placing))
            return false;
        break;
    case QEvent::MouseMove:
        // Without the left button held the mouse only points.
        if (waitingInput_.empty() || !(event.buttons() & Qt::LeftButton))
            return false;
        break;
    default:
        return false;
    }
    // Kept as a place in the value, and the view's scrolling: the view takes more as the load goes
    // on, and its end scrolls to where it leaves the cursor.
    const QPointF point = event.position();
    const QTextCursor hit = cursorForPosition(point.toPoint());
    const qsizetype at = hit.position();
    const WaitingMouse waiting{event.type(),
                               event.button(),
                               event.buttons(),
                               event.modifiers(),
                               QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                               text_.toText(fromDocument(at)),
                               at > 0 && isBreak(at - 1),
                               point - QPointF(cursorRect(hit).topLeft())};
    waitingInput_.push_back([this, waiting] { replayMouse(waiting); });
    return true;
}

void PlainTextEdit::replayMouse(const WaitingMouse& waiting)
{
    // Qt takes a press in the selection for the start of a drag, whose loop would follow the
    // pointer as it is now: a press that waited places the cursor.
    if (waiting.type == QEvent::MouseButtonPress && waiting.button == Qt::LeftButton
        && !(waiting.modifiers & Qt::ShiftModifier) && textCursor().hasSelection()) {
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    // Qt finds the places of points outside the view on its edges.
    horizontalScrollBar()->setValue(waiting.scrolled.x());
    verticalScrollBar()->setValue(waiting.scrolled.y());
    const qsizetype at = toDocument(text_.toView(std::min(waiting.valuePosition, value().size())), waiting.afterBreaks);
    QTextCursor place(document());
    place.setPosition(int(std::min(at, documentLength())));
    const QPointF point = QPointF(cursorRect(place).topLeft()) + waiting.offset;
    QMouseEvent event(waiting.type, point, viewport()->mapToGlobal(point), waiting.button, waiting.buttons,
                      waiting.modifiers);
    switch (waiting.type) {
    case QEvent::MouseButtonPress:
        mousePressEvent(&event);
        break;
    case QEvent::MouseButtonDblClick:
        mouseDoubleClickEvent(&event);
        break;
    case QEvent::MouseMove:
        mouseMoveEvent(&event);
        break;
    default:
        mouseReleaseEvent(&event);
        break;
    }
}

void PlainTextEdit::takeInputMethodAside(QInputMethodEvent& event)
{
    event.accept();
    if (!waitingInput_.empty()) {
        waitingInput_.push_back(
            [this, input = std::shared_ptr<QInputMethodEvent>(event.clone())] { inputMethodEvent(input.get()); });
        return;
    }
    // Its preedit does not show meanwhile; the commit goes where the load leaves the cursor.
    const qsizetype at = std::clamp<qsizetype>(*loadCursor_, 0, value().size());
    const qsizetype from = std::clamp<qsizetype>(at + event.replacementStart(), 0, value().size());
    const qsizetype to = std::clamp<qsizetype>(from + event.replacementLength(), from, value().size());
    commit(from, to, event.commitString());
    followEditAside(from);
}

void PlainTextEdit::dropLoneBreaksNearChanges()
{
    if (changedFrom_ > changedTo_)
        return;
    const qsizetype from = std::exchange(changedFrom_, kShowsWhole);
    const qsizetype to = std::exchange(changedTo_, -1);
    if (breaks_.empty())
        return;
    dropLoneBreaks(from, to);
    checkInStep();
}

void PlainTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    exact_text::retargetEditActions(*menu, *this, text_, !isReadOnly(), true, false,
                                    [this](bool back) { step(back); }, {});
    menu->popup(event->globalPos());
}

void PlainTextEdit::updateToolTip()
{
    if (longestShown_ != kShowsWhole)
        exact_text::updateToolTip(*this, text_, partToolTip_);
}

} // namespace quillery
