#include "ui/components/ExactText.h"

#include "base/LargeBuffers.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace quillery {

namespace {

// A character a text document turns into a paragraph break.
bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

// The length of text's start of at most `longest` units, not cut inside a surrogate pair or a CR LF.
qsizetype startLength(QStringView text, qsizetype longest)
{
    if (longest >= text.size())
        return text.size();
    qsizetype cut = std::max<qsizetype>(0, longest);
    if (cut > 0
        && ((text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
            || (text[cut - 1] == u'\r' && text[cut] == u'\n')))
        --cut;
    return cut;
}

// A copy of part of the text in a buffer of its own, with room for `room` units (at least its own).
// A large one gets huge pages advised: filling megabytes of fresh memory a small page at a time
// can cost more than the copy itself.
QString ownCopy(QStringView text, qsizetype room = 0)
{
    QString copy;
    if (const qsizetype capacity = std::max(room, text.size()); capacity > 0)
        reserveLarge(copy, capacity);
    copy.append(text);
    return copy;
}

// The room a text of `size` units gets when it is copied whole or outgrows its buffer: half as much
// again, so that typing on copies or moves it seldom.
qsizetype roomToGrow(qsizetype size) { return size + size / 2; }

} // namespace

QStringView ExactText::take(const QString& text, qsizetype longest)
{
    dropHistory();
    replaceText(0, text_.size(), text);
    return showStart(longest);
}

QStringView ExactText::showStart(qsizetype longest)
{
    shown_ = startLength(text_, longest);
    tail_ = 0;
    pairs_.clear();
    pairsOf(shown(), 0, pairs_);
    viewStale_ = false;
    lastStepOpen_ = false;
    return shown();
}

QStringView ExactText::showMore(qsizetype end)
{
    end = std::clamp(end, shown_, unshownEnd());
    const QStringView more = QStringView(text_).sliced(shown_, end - shown_);
    std::vector<qsizetype> added;
    pairsOf(more, startViewLength(), added);
    // The tail's pairs move along.
    const auto tail = pairs_.begin() + pairsBefore(shown_);
    const qsizetype shift = more.size() - qsizetype(added.size());
    for (auto later = tail; later != pairs_.end(); ++later)
        *later += shift;
    pairs_.insert(tail, added.begin(), added.end());
    shown_ = end;
    if (shown_ == unshownEnd()) {
        shown_ = text_.size();
        tail_ = 0;
    }
    return more;
}

void ExactText::pairsOf(QStringView inserted, qsizetype at, std::vector<qsizetype>& into) const
{
    if (!crLfIsOnePosition_)
        return;
    qsizetype paired = 0;
    for (qsizetype found = inserted.indexOf(u"\r\n"); found >= 0; found = inserted.indexOf(u"\r\n", found + 2)) {
        into.push_back(at + found - paired);
        ++paired;
    }
}

qsizetype ExactText::firstPairFrom(qsizetype position) const
{
    return std::lower_bound(pairs_.begin(), pairs_.end(), position) - pairs_.begin();
}

// Pair i, at view position pairs_[i], takes the text positions pairs_[i] + i and the one after it
// in what the view shows (the tail counted from the start's end on).
qsizetype ExactText::pairsBefore(qsizetype textPosition) const
{
    const qsizetype shownPosition = textPosition <= shown_ ? textPosition : textPosition - unshown();
    qsizetype low = 0;
    qsizetype high = qsizetype(pairs_.size());
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (pairs_[middle] + middle + 2 <= shownPosition)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

qsizetype ExactText::toText(qsizetype viewPosition) const
{
    const qsizetype shownPosition = viewPosition + firstPairFrom(viewPosition);
    return shownPosition <= shown_ ? shownPosition : shownPosition + unshown();
}

qsizetype ExactText::toView(qsizetype textPosition) const
{
    if (textPosition > shown_ && textPosition < unshownEnd())
        textPosition = shown_;
    const qsizetype shownPosition = textPosition <= shown_ ? textPosition : textPosition - unshown();
    const qsizetype before = pairsBefore(textPosition);
    if (before < qsizetype(pairs_.size()) && pairs_[before] + before + 1 == shownPosition)
        return pairs_[before];
    return shownPosition - before;
}

QString ExactText::viewForm(qsizetype from, qsizetype to) const
{
    const auto unitAt = [this](qsizetype shownPosition) {
        return text_[shownPosition < shown_ ? shownPosition : shownPosition + unshown()];
    };
    const auto shownPosition = [this](qsizetype textPosition) {
        return textPosition <= shown_ ? textPosition : textPosition - unshown();
    };
    const qsizetype end = shownPosition(toText(to));
    qsizetype at = shownPosition(toText(from));
    QString form;
    form.reserve(to - from);
    for (qsizetype pair = firstPairFrom(from); at < end;) {
        if (pair < qsizetype(pairs_.size()) && pairs_[pair] + pair == at) {
            form += QChar::ParagraphSeparator;
            at += 2;
            ++pair;
            continue;
        }
        const QChar c = unitAt(at++);
        form += crLfIsOnePosition_ && isParagraphBreak(c) ? QChar(QChar::ParagraphSeparator) : c;
    }
    return form;
}

QString ExactText::typedForm(QString viewText)
{
    viewText.replace(QChar::ParagraphSeparator, u'\n');
    return viewText;
}

void ExactText::viewChanged(qsizetype from, qsizetype to, QString inserted, bool withRest, EditKind kind)
{
    const qsizetype textFrom = toText(from);
    const qsizetype textTo = withRest ? text_.size() : toText(to);
    record(textFrom, part(textFrom, textTo), inserted.size(), kind);
    splice(from, to, textFrom, textTo, std::move(inserted));
    limitHistory(false);
}

std::optional<ExactText::ViewEdit> ExactText::replace(qsizetype from, qsizetype to, const QString& inserted,
                                                      EditKind kind)
{
    record(from, part(from, to), inserted.size(), kind);
    std::optional<ViewEdit> edit = apply(from, to, inserted);
    limitHistory(false);
    return edit;
}

std::optional<ExactText::ViewEdit> ExactText::apply(qsizetype from, qsizetype to, QString inserted)
{
    // Within the part the view lacks, which it takes later by showMore: the view has nothing to do.
    if (!viewStale_ && showsPart() && from >= shown_ && to <= unshownEnd()) {
        replaceText(from, to, std::move(inserted));
        if (shown_ == unshownEnd()) {
            shown_ = text_.size();
            tail_ = 0;
        }
        return ViewEdit{startViewLength(), startViewLength(), QString()};
    }
    if (viewStale_ || tail_ > 0 || to > shown_) {
        replaceUnseen(from, to, std::move(inserted));
        return std::nullopt;
    }
    // Out to the whole CR LFs the view holds as one position, when the change cuts into one.
    const qsizetype viewFrom = toView(from);
    qsizetype viewTo = toView(to);
    if (toText(viewTo) < to)
        ++viewTo;
    const qsizetype textFrom = toText(viewFrom);
    const qsizetype textTo = toText(viewTo);
    if (textFrom < from || textTo > to)
        inserted = text_.mid(textFrom, from - textFrom) + inserted + text_.mid(to, textTo - to);
    const bool whole = textFrom == 0 && textTo == text_.size();
    // A text document keeps what it removes in its buffer and later compacts it in one go, copying
    // all the rest: after a large removal it starts anew from an empty buffer.
    if (viewTo - viewFrom > largestViewEdit_ && !whole) {
        replaceUnseen(textFrom, textTo, std::move(inserted));
        return std::nullopt;
    }
    if (inserted.size() <= largestViewEdit_) {
        splice(viewFrom, viewTo, textFrom, textTo, whole ? std::move(inserted) : inserted);
        // The whole text shared with the view's edit only until the view takes it.
        return ViewEdit{viewFrom, viewTo, whole ? text_ : std::move(inserted)};
    }
    if (!largeInsertionsInPieces_ || shown_ < text_.size()) {
        replaceUnseen(textFrom, textTo, std::move(inserted));
        return std::nullopt;
    }
    // The view loses from…to now and takes the insertion in pieces, keeping what follows as its
    // tail.
    const qsizetype first = firstPairFrom(viewFrom);
    const qsizetype last = firstPairFrom(viewTo);
    for (auto later = pairs_.begin() + last; later != pairs_.end(); ++later)
        *later -= viewTo - viewFrom;
    pairs_.erase(pairs_.begin() + first, pairs_.begin() + last);
    const qsizetype insertedEnd = textFrom + inserted.size();
    replaceText(textFrom, textTo, std::move(inserted));
    shown_ = textFrom;
    tail_ = text_.size() - insertedEnd;
    return ViewEdit{viewFrom, viewTo, QString(), true};
}

void ExactText::replaceUnseen(qsizetype from, qsizetype to, QString inserted)
{
    replaceText(from, to, std::move(inserted));
    shown_ = std::min(shown_, text_.size());
    tail_ = 0;
    viewStale_ = true;
}

void ExactText::splice(qsizetype from, qsizetype to, qsizetype textFrom, qsizetype textTo, QString inserted)
{
    const bool withRest = textTo > shown_;
    std::vector<qsizetype> added;
    pairsOf(inserted, from, added);
    const qsizetype shift = inserted.size() - qsizetype(added.size()) - (to - from);
    // With the rest, the text ends after the insertion.
    shown_ = withRest ? textFrom + inserted.size() : shown_ + inserted.size() - (textTo - textFrom);
    replaceText(textFrom, textTo, std::move(inserted));

    const qsizetype first = firstPairFrom(from);
    const qsizetype last = firstPairFrom(to);
    for (auto later = pairs_.begin() + last; later != pairs_.end(); ++later)
        *later += shift;
    const auto gone = pairs_.erase(pairs_.begin() + first, pairs_.begin() + last);
    pairs_.insert(gone, added.begin(), added.end());
}

QString ExactText::part(qsizetype from, qsizetype to) const
{
    // The whole text is shared: it is about to be replaced whole.
    if (from == 0 && to == text_.size())
        return text_;
    return ownCopy(QStringView(text_).sliced(from, to - from));
}

void ExactText::replaceText(qsizetype from, qsizetype to, QString inserted)
{
    if (from == 0 && to == text_.size()) {
        text_ = std::move(inserted);
        // Shared with its giver, the text would be copied whole at the next edit: it is copied now,
        // with room to grow.
        if (!text_.isDetached())
            text_ = ownCopy(text_, roomToGrow(text_.size()));
        return;
    }
    const qsizetype size = text_.size() - (to - from) + inserted.size();
    if (text_.isDetached()) {
        // A large buffer is a mapping of its own, which the system grows without copying it.
        if (size > text_.capacity())
            reserveLarge(text_, roomToGrow(size));
        text_.replace(from, to - from, inserted);
        return;
    }
    const QStringView was(text_);
    QString grown = ownCopy(was.first(from), roomToGrow(size));
    grown.append(inserted).append(was.sliced(to));
    text_ = std::move(grown);
}

void ExactText::record(qsizetype position, QString removed, qsizetype insertedLength, EditKind kind)
{
    if (!keepsHistory_)
        return;
    for (const Step& undone : redo_)
        historyBytes_ -= bytesOf(undone);
    redo_.clear();
    if (kind == EditKind::partOfLast && !undo_.empty()) {
        Step& last = undo_.back();
        historyBytes_ -= bytesOf(last);
        last.changes.push_back({position, std::move(removed), insertedLength});
        historyBytes_ += bytesOf(last);
        return;
    }
    if (lastStepOpen_ && !undo_.empty() && undo_.back().kind == kind && undo_.back().changes.size() == 1) {
        Change& last = undo_.back().changes.front();
        if (kind == EditKind::typing && removed.isEmpty() && last.position + last.presentLength == position) {
            last.presentLength += insertedLength;
            return;
        }
        if (kind == EditKind::erasing && insertedLength == 0) {
            if (position + removed.size() == last.position) {
                // Backspace.
                last.position = position;
                last.absent.prepend(removed);
                historyBytes_ += removed.size() * qsizetype(sizeof(QChar));
                return;
            }
            if (position == last.position) {
                // Delete.
                last.absent += removed;
                historyBytes_ += removed.size() * qsizetype(sizeof(QChar));
                return;
            }
        }
    }
    undo_.push_back({{{position, std::move(removed), insertedLength}}, kind});
    historyBytes_ += bytesOf(undo_.back());
    lastStepOpen_ = kind == EditKind::typing || kind == EditKind::erasing;
}

qsizetype ExactText::bytesOf(const Step& step)
{
    qsizetype bytes = sizeof(Step);
    for (const Change& change : step.changes)
        bytes += qsizetype(sizeof(Change)) + change.absent.size() * qsizetype(sizeof(QChar));
    return bytes;
}

void ExactText::limitHistory(bool newestUndone)
{
    const qsizetype bytes = std::max(historyLimits_.bytes, 2 * text_.size() * qsizetype(sizeof(QChar)));
    while (historyBytes_ > bytes || qsizetype(undo_.size() + redo_.size()) > historyLimits_.steps) {
        // The oldest step first, then the farthest step to redo.
        const bool fromUndo = undo_.size() > (newestUndone ? 0u : 1u);
        if (!fromUndo && redo_.size() <= (newestUndone ? 1u : 0u))
            return;
        std::deque<Step>& steps = fromUndo ? undo_ : redo_;
        historyBytes_ -= bytesOf(steps.front());
        steps.pop_front();
    }
}

void ExactText::dropHistory()
{
    undo_.clear();
    redo_.clear();
    historyBytes_ = 0;
    lastStepOpen_ = false;
}

void ExactText::setKeepsHistory(bool keeps)
{
    keepsHistory_ = keeps;
    if (!keeps)
        dropHistory();
}

std::optional<ExactText::Stepped> ExactText::step(std::deque<Step>& from, std::deque<Step>& to, bool back)
{
    if (from.empty())
        return std::nullopt;
    Step taken = std::move(from.back());
    from.pop_back();
    historyBytes_ -= bytesOf(taken);
    Stepped stepped;
    // Each change trades places with what the text holds of it.
    const auto turn = [&](Change& change) {
        QString present = part(change.position, change.position + change.presentLength);
        const qsizetype absentLength = change.absent.size();
        if (std::optional<ViewEdit> edit =
                apply(change.position, change.position + change.presentLength, std::move(change.absent)))
            stepped.edits.push_back(std::move(*edit));
        else
            stepped.showAnew = true;
        change.absent = std::move(present);
        change.presentLength = absentLength;
        stepped.cursor = change.position + absentLength;
    };
    if (back)
        std::for_each(taken.changes.rbegin(), taken.changes.rend(), turn);
    else
        std::for_each(taken.changes.begin(), taken.changes.end(), turn);
    historyBytes_ += bytesOf(taken);
    to.push_back(std::move(taken));
    lastStepOpen_ = false;
    limitHistory(back);
    return stepped;
}

namespace exact_text {

HeldSelection::HeldSelection(bool& held, std::function<void()> note)
    : held_(held), wasHeld_(held), note_(std::move(note))
{
    note_();
    held_ = true;
}

HeldSelection::~HeldSelection()
{
    held_ = wasHeld_;
    note_();
}

QString partShownToolTip(const ExactText& text)
{
    return QCoreApplication::translate("ExactText", "Shows the first %L1 of %L2 characters; the rest is kept.")
        .arg(text.shownLength())
        .arg(text.text().size());
}

void updateToolTip(QWidget& view, const ExactText& text, bool& said)
{
    if (text.showsPart()) {
        view.setToolTip(partShownToolTip(text));
        said = true;
    } else if (std::exchange(said, false)) {
        view.setToolTip(QString());
    }
}

QAction* standardAction(QMenu& menu, const char* name, const char* label)
{
    if (auto* action = menu.findChild<QAction*>(QLatin1String(name)))
        return action;
    const QString text = QLineEdit::tr(label);
    for (QAction* action : menu.actions()) {
        if (action->text().section(u'\t', 0, 0) == text)
            return action;
    }
    return nullptr;
}

void retarget(QAction* action, QWidget& view, bool enabled, std::function<void()> handler)
{
    if (!action)
        return;
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &view, std::move(handler));
}

void retargetEditActions(QMenu& menu, QWidget& view, const ExactText& text, bool editable, bool ownHistory, bool copies,
                         const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy)
{
    if (editable && ownHistory) {
        retarget(standardAction(menu, "edit-undo", "&Undo"), view, text.canUndo(), [step] { step(true); });
        retarget(standardAction(menu, "edit-redo", "&Redo"), view, text.canRedo(), [step] { step(false); });
    }
    if (copies) {
        retarget(standardAction(menu, "edit-copy", "&Copy"), view, true, [copy] { copy(false); });
        if (editable)
            retarget(standardAction(menu, "edit-cut", "Cu&t"), view, true, [copy] { copy(true); });
    }
}

bool handleEditKey(QKeyEvent& event, bool editable, bool ownHistory, bool copies,
                   const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy)
{
    const bool undo = event.matches(QKeySequence::Undo);
    if (editable && ownHistory && (undo || event.matches(QKeySequence::Redo))) {
        step(undo);
        event.accept();
        return true;
    }
    const bool cut = editable && event.matches(QKeySequence::Cut);
    if (copies && (cut || event.matches(QKeySequence::Copy))) {
        copy(cut);
        event.accept();
        return true;
    }
    return false;
}

} // namespace exact_text

} // namespace quillery
