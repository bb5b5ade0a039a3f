#include "ui/components/PartlyShownValue.h"

#include <QCoreApplication>

#include <utility>

namespace quillery {

QString PartlyShownValue::take(const QString& value)
{
    value_ = value;
    undo_.clear();
    redo_.clear();
    if (value.size() <= longestShown_) {
        rest_.clear();
        return value;
    }
    qsizetype cut = longestShown_;
    if (value[cut - 1].isHighSurrogate())
        --cut;
    rest_ = value.sliced(cut);
    return value.first(cut);
}

const QString& PartlyShownValue::edited(const QString& text, qsizetype start, qsizetype end)
{
    if (keepsHistory()) {
        undo_.push_back({value_.first(shownLength()), rest_});
        redo_.clear();
    }
    if (reachesTheRest(start, end))
        rest_.clear();
    value_ = rest_.isEmpty() ? text : text + rest_;
    return value_;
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
    to.push_back({value_.first(shownLength()), rest_});
    State state = std::move(from.back());
    from.pop_back();
    rest_ = std::move(state.rest);
    value_ = state.shown + rest_;
    return std::move(state.shown);
}

} // namespace quillery
