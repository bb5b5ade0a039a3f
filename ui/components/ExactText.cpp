#include "ui/components/ExactText.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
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

} // namespace

QStringView ExactText::take(const QString& text, qsizetype longest)
{
    text_ = text;
    undo_.clear();
    redo_.clear();
    return showStart(longest);
}

QStringView ExactText::showStart(qsizetype longest)
{
    shown_ = startLength(text_, longest);
    pairs_.clear();
    pairsOf(shown(), 0, pairs_);
    viewStale_ = false;
    lastStepOpen_ = false;
    return shown();
}

QStringView ExactText::showMore(qsizetype end)
{
    end = std::clamp(end, shown_, text_.size());
    const QStringView more = QStringView(text_).sliced(shown_, end - shown_);
    pairsOf(more, viewLength(), pairs_);
    shown_ = end;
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

qsizetype ExactText::toText(qsizetype viewPosition) const { return viewPosition + firstPairFrom(viewPosition); }

qsizetype ExactText::toView(qsizetype textPosition) const
{
    // Pair i takes the text positions pairs_[i] + i and the one after it.
    qsizetype low = 0;
    qsizetype high = qsizetype(pairs_.size());
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (pairs_[middle] + middle + 2 <= textPosition)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < qsizetype(pairs_.size()) && pairs_[low] + low + 1 == textPosition)
        return pairs_[low];
    return textPosition - low;
}

QString ExactText::viewForm(qsizetype from, qsizetype to) const
{
    const qsizetype end = toText(to);
    qsizetype at = toText(from);
    if (!crLfIsOnePosition_)
        return text_.mid(at, end - at);
    QString form;
    form.reserve(to - from);
    for (qsizetype pair = firstPairFrom(from); at < end;) {
        if (pair < qsizetype(pairs_.size()) && pairs_[pair] + pair == at) {
            form += QChar::ParagraphSeparator;
            at += 2;
            ++pair;
            continue;
        }
        const QChar c = text_[at++];
        form += isParagraphBreak(c) ? QChar(QChar::ParagraphSeparator) : c;
    }
    return form;
}

QString ExactText::typedForm(QString viewText)
{
    viewText.replace(QChar::ParagraphSeparator, u'\n');
    return viewText;
}

void ExactText::viewChanged(qsizetype from, qsizetype to, const QString& inserted, bool withRest, EditKind kind)
{
    const qsizetype textFrom = toText(from);
    const qsizetype textTo = withRest ? text_.size() : toText(to);
    record({textFrom, text_.mid(textFrom, textTo - textFrom), inserted}, kind);
    splice(from, to, textFrom, textTo, inserted);
}

std::optional<ExactText::ViewEdit> ExactText::replace(qsizetype from, qsizetype to, const QString& inserted,
                                                      EditKind kind)
{
    record({from, text_.mid(from, to - from), inserted}, kind);
    return apply(from, to, inserted);
}

std::optional<ExactText::ViewEdit> ExactText::apply(qsizetype from, qsizetype to, const QString& inserted)
{
    if (viewStale_ || to > shown_ || inserted.size() > largestViewEdit_) {
        // Past what the view shows, or more than it takes at once: it shows the start anew.
        if (from == 0 && to == text_.size())
            text_ = inserted;
        else
            text_.replace(from, to - from, inserted);
        shown_ = std::min(shown_, text_.size());
        viewStale_ = true;
        return std::nullopt;
    }
    // Out to the whole CR LFs the view holds as one position, when the change cuts into one.
    const qsizetype viewFrom = toView(from);
    qsizetype viewTo = toView(to);
    if (toText(viewTo) < to)
        ++viewTo;
    const qsizetype textFrom = toText(viewFrom);
    const qsizetype textTo = toText(viewTo);
    QString text = inserted;
    if (textFrom < from || textTo > to)
        text = text_.mid(textFrom, from - textFrom) + inserted + text_.mid(to, textTo - to);
    splice(viewFrom, viewTo, textFrom, textTo, text);
    return ViewEdit{viewFrom, viewTo, std::move(text)};
}

void ExactText::splice(qsizetype from, qsizetype to, qsizetype textFrom, qsizetype textTo, const QString& inserted)
{
    const bool withRest = textTo > shown_;
    if (textFrom == 0 && textTo == text_.size())
        text_ = inserted;
    else
        text_.replace(textFrom, textTo - textFrom, inserted);
    shown_ = withRest ? text_.size() : shown_ + inserted.size() - (textTo - textFrom);

    std::vector<qsizetype> added;
    pairsOf(inserted, from, added);
    const qsizetype first = firstPairFrom(from);
    const qsizetype last = firstPairFrom(to);
    const qsizetype shift = inserted.size() - qsizetype(added.size()) - (to - from);
    for (auto later = pairs_.begin() + last; later != pairs_.end(); ++later)
        *later += shift;
    const auto gone = pairs_.erase(pairs_.begin() + first, pairs_.begin() + last);
    pairs_.insert(gone, added.begin(), added.end());
}

void ExactText::record(Change change, EditKind kind)
{
    if (!keepsHistory_)
        return;
    redo_.clear();
    if (kind == EditKind::partOfLast && !undo_.empty()) {
        undo_.back().changes.push_back(std::move(change));
        return;
    }
    if (lastStepOpen_ && !undo_.empty() && undo_.back().kind == kind && undo_.back().changes.size() == 1) {
        Change& last = undo_.back().changes.front();
        if (kind == EditKind::typing && last.position + last.inserted.size() == change.position) {
            last.inserted += change.inserted;
            return;
        }
        if (kind == EditKind::erasing && change.position + change.removed.size() == last.position) {
            // Backspace.
            last.position = change.position;
            last.removed.prepend(change.removed);
            return;
        }
        if (kind == EditKind::erasing && change.position == last.position) {
            // Delete.
            last.removed += change.removed;
            return;
        }
    }
    undo_.push_back({{std::move(change)}, kind});
    lastStepOpen_ = kind == EditKind::typing || kind == EditKind::erasing;
}

void ExactText::setKeepsHistory(bool keeps)
{
    keepsHistory_ = keeps;
    if (!keeps) {
        undo_.clear();
        redo_.clear();
        lastStepOpen_ = false;
    }
}

std::optional<ExactText::Stepped> ExactText::step(std::vector<Step>& from, std::vector<Step>& to, bool back)
{
    if (from.empty())
        return std::nullopt;
    Step taken = std::move(from.back());
    from.pop_back();
    Stepped stepped;
    const auto follow = [&](qsizetype position, qsizetype length, const QString& replacement) {
        if (std::optional<ViewEdit> edit = apply(position, position + length, replacement))
            stepped.edits.push_back(std::move(*edit));
        else
            stepped.showAnew = true;
        stepped.cursor = position + replacement.size();
    };
    if (back) {
        for (auto change = taken.changes.rbegin(); change != taken.changes.rend(); ++change)
            follow(change->position, change->inserted.size(), change->removed);
    } else {
        for (const Change& change : taken.changes)
            follow(change.position, change.removed.size(), change.inserted);
    }
    to.push_back(std::move(taken));
    lastStepOpen_ = false;
    return stepped;
}

namespace exact_text {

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

void retargetEditActions(QMenu& menu, QWidget& view, const ExactText& text, bool editable, bool ownHistory, bool copies,
                         const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy)
{
    const auto retarget = [&](const char* name, bool enabled, std::function<void()> handler) {
        if (auto* action = menu.findChild<QAction*>(QLatin1String(name))) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            action->setEnabled(enabled);
            QObject::connect(action, &QAction::triggered, &view, std::move(handler));
        }
    };
    if (editable && ownHistory) {
        retarget("edit-undo", text.canUndo(), [step] { step(true); });
        retarget("edit-redo", text.canRedo(), [step] { step(false); });
    }
    if (copies) {
        retarget("edit-copy", true, [copy] { copy(false); });
        if (editable)
            retarget("edit-cut", true, [copy] { copy(true); });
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
