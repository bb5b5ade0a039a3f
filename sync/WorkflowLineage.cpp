/*
 * Works the lineage records: it derives the version an edit makes, compares two versions by
 * whether each clock covers the other, and turns a lineage into its one-line text and back.
 * readLineage splits the text at single spaces and reads the maker word, then DEVICE=MS.COUNTER
 * entries through readStampText and readNumber. It refuses any text that writeLineage would not
 * have written, so each lineage has a single stored form.
 */
#include "sync/WorkflowLineage.h"

#include "sync/SyncFiles.h"

#include <algorithm>
#include <charconv>

namespace quillery {

WorkflowLineage WorkflowLineage::editedBy(const QString& device, const Stamp& at) const
{
    // Keeps every other device's entry and puts at in the editor's entry, replacing whatever that
    // device had; the result's maker and made are device and at.
    WorkflowLineage edited{device, at, clock};
    edited.clock[device] = at;
    return edited;
}

// A given version's empty clock leaves the default-constructed Stamp.
Stamp WorkflowLineage::latest() const
{
    Stamp latest;
    for (const auto& [device, stamp] : clock)
        latest = std::max(latest, stamp);
    return latest;
}

namespace {

// Whether every edit of covered is in covering.
bool covers(const std::map<QString, Stamp>& covering, const std::map<QString, Stamp>& covered)
{
    for (const auto& [device, stamp] : covered) {
        const auto found = covering.find(device);
        // A device missing from covering, or at an earlier stamp there, breaks coverage; an empty
        // covered map is covered by anything.
        if (found == covering.end() || found->second < stamp)
            return false;
    }
    return true;
}

std::optional<qint64> readNumber(QStringView digits)
{
    // At most 18 digits keeps the value below 10^18, inside qint64, so the loop cannot overflow; a
    // leading zero is allowed only in "0" itself, so each number has one spelling.
    if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits.front() == u'0'))
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<Stamp> readStampText(QStringView text)
{
    // Splits at the first dot: "12.3" gives 12 and 3, while "12" (no dot) and "12.3.4" (a dot
    // among the counter's digits) fail.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const std::optional<qint64> ms = readNumber(text.left(dot));
    const std::optional<qint64> counter = readNumber(text.mid(dot + 1));
    if (!ms || !counter)
        return std::nullopt;
    const Stamp stamp{*ms, *counter};
    if (!isValidStamp(stamp))
        return std::nullopt;
    return stamp;
}

} // namespace

LineageOrder compareLineages(const WorkflowLineage& a, const WorkflowLineage& b)
{
    const bool aCoversB = covers(a.clock, b.clock);
    const bool bCoversA = covers(b.clock, a.clock);
    // Clocks {X:5} and {X:3} give after for the first; two equal clocks, including two empty ones,
    // give same.
    if (aCoversB && bCoversA)
        return LineageOrder::same;
    if (aCoversB)
        return LineageOrder::after;
    if (bCoversA)
        return LineageOrder::before;
    return LineageOrder::apart;
}

bool isAcceptableLineage(const WorkflowLineage& lineage)
{
    return std::all_of(lineage.clock.begin(), lineage.clock.end(),
                       [](const auto& entry) { return isAcceptableStamp(entry.second); });
}

QString writeLineage(const WorkflowLineage& lineage)
{
    QString text = lineage.isGiven() ? QStringLiteral("-") : lineage.by;
    // std::map yields devices in ascending order, the order readLineage demands.
    for (const auto& [device, stamp] : lineage.clock)
        text += u' ' + device + u'=' + QString::number(stamp.ms) + u'.' + QString::number(stamp.counter);
    return text;
}

std::optional<WorkflowLineage> readLineage(QStringView text)
{
    if (text.size() > kLongestLineageText)
        return std::nullopt;
    WorkflowLineage lineage;
    qsizetype at = 0;
    // Takes the word up to the next space; after the last word it moves at to size + 1, which ends
    // the entry loop, so "-" alone reads as a given version. A doubled or trailing space yields an
    // empty word, which the entry check refuses.
    const auto nextWord = [&] {
        const qsizetype end = text.indexOf(u' ', at);
        const QStringView word = text.mid(at, end < 0 ? text.size() - at : end - at);
        at = end < 0 ? text.size() + 1 : end + 1;
        return word;
    };
    const QStringView maker = nextWord();
    if (maker != u"-") {
        if (!syncnames::isDeviceId(maker))
            return std::nullopt;
        lineage.by = maker.toString();
    }
    while (at <= text.size()) {
        const QStringView entry = nextWord();
        const qsizetype equals = entry.indexOf(u'=');
        // Only a 36-character device id before the first equals sign is taken.
        if (equals != 36 || !syncnames::isDeviceId(entry.left(equals)))
            return std::nullopt;
        const QString device = entry.left(equals).toString();
        const std::optional<Stamp> stamp = readStampText(entry.mid(equals + 1));
        // In device order, each once: one stored form per lineage.
        if (!stamp || (!lineage.clock.empty() && !(lineage.clock.rbegin()->first < device))
            || lineage.clock.size() >= std::size_t(kLargestLineageClock))
            return std::nullopt;
        lineage.clock.emplace(device, *stamp);
    }
    // A given version includes no edit.
    if (lineage.isGiven())
        return lineage.clock.empty() ? std::optional(lineage) : std::nullopt;
    // The maker must have an entry in its own clock; made is taken from that entry.
    const auto made = lineage.clock.find(lineage.by);
    if (made == lineage.clock.end())
        return std::nullopt;
    lineage.made = made->second;
    return lineage;
}

} // namespace quillery
