/*
 * Keeps a whole value while a view shows only its first longestShown_ units. take splits the value
 * into the shown start and a Rest that points into the same string. edited joins the view's new
 * text with that rest again, and undo and redo swap whole states of shown text and rest. The
 * partly_shown functions connect a view to it: they set a tool tip while part shows, and send the
 * menu's and keys' Undo, Redo, Copy and Cut to the caller's step and copy callbacks.
 */
#include "ui/components/PartlyShownValue.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace quillery {

QString PartlyShownValue::take(const QString& value)
{
    value_ = value;
    // A new value from the program starts a fresh history.
    undo_.clear();
    redo_.clear();
    if (value.size() <= longestShown_) {
        rest_ = {};
        return value;
    }
    qsizetype cut = longestShown_;
    // A cut between the halves of a surrogate pair moves back one unit, so the shown text never
    // ends in a lone high surrogate. Example: with a bound of 100 and a high surrogate at index
    // 99, 99 units are shown.
    if (value[cut - 1].isHighSurrogate())
        --cut;
    rest_ = {value, cut};
    return value.first(cut);
}

const QString& PartlyShownValue::edited(const QString& text, qsizetype start, qsizetype end)
{
    if (keepsHistory()) {
        // The state saved for undo is the shown text and rest before this edit, read from value_
        // before it changes.
        undo_.push_back({value_.first(shownLength()), rest_});
        redo_.clear();
    }
    // A selection ending at the end of the shown text replaced the rest too, so the rest is
    // dropped.
    if (reachesTheRest(start, end))
        rest_ = {};
    value_ = joined(text, rest_);
    return value_;
}

QString PartlyShownValue::joined(const QString& shown, const Rest& rest)
{
    if (rest.isEmpty())
        return shown;
    QString value;
    value.reserve(shown.size() + rest.size());
    value.append(shown);
    value.append(rest.view());
    return value;
}

QString PartlyShownValue::partShownToolTip() const
{
    return QCoreApplication::translate("PartlyShownValue", "Shows the first %L1 of %L2 characters; the rest is kept.")
        .arg(shownLength())
        .arg(value_.size());
}

std::optional<QString> PartlyShownValue::step(std::vector<State>& from, std::vector<State>& to)
{
    if (from.empty())
        return std::nullopt;
    // The current state goes onto the other list first, so a step can always be taken back.
    to.push_back({value_.first(shownLength()), rest_});
    State state = std::move(from.back());
    from.pop_back();
    rest_ = std::move(state.rest);
    value_ = joined(state.shown, rest_);
    return std::move(state.shown);
}

namespace partly_shown {

void updateToolTip(QWidget& view, const PartlyShownValue& value, bool& said)
{
    if (value.showsPart()) {
        view.setToolTip(value.partShownToolTip());
        said = true;
    } else if (std::exchange(said, false)) {
        view.setToolTip(QString());
    }
}

void retargetEditActions(QMenu& menu, QWidget& view, const PartlyShownValue& value, bool editable, bool copies,
                         const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy)
{
    const auto retarget = [&](const char* name, bool enabled, std::function<void()> handler) {
        if (auto* action = menu.findChild<QAction*>(QLatin1String(name))) {
            // Drops every connection of the action, so it no longer reaches the view's built-in
            // handling.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            action->setEnabled(enabled);
            QObject::connect(action, &QAction::triggered, &view, std::move(handler));
        }
    };
    // Undo and Redo stay the view's own while it is read-only or the value keeps no history.
    if (editable && value.keepsHistory()) {
        retarget("edit-undo", value.canUndo(), [step] { step(true); });
        retarget("edit-redo", value.canRedo(), [step] { step(false); });
    }
    if (copies) {
        retarget("edit-copy", true, [copy] { copy(false); });
        if (editable)
            retarget("edit-cut", true, [copy] { copy(true); });
    }
}

bool handleEditKey(QKeyEvent& event, const PartlyShownValue& value, bool editable, bool copies,
                   const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy)
{
    // Without the value's history every key goes to the view, Copy and Cut too.
    if (!value.keepsHistory())
        return false;
    const bool undo = event.matches(QKeySequence::Undo);
    if (editable && (undo || event.matches(QKeySequence::Redo))) {
        step(undo);
        event.accept();
        return true;
    }
    // Cut counts only in an editable view; in a read-only one the Cut key is left to the view.
    const bool cut = editable && event.matches(QKeySequence::Cut);
    if (copies && (cut || event.matches(QKeySequence::Copy))) {
        copy(cut);
        event.accept();
        return true;
    }
    return false;
}

} // namespace partly_shown

} // namespace quillery
