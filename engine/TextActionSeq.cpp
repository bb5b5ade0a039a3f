/*
 * Holds a workflow: an ordered list of shared actions and its stored fields, all guarded by one
 * mutex, and runs the actions over a text. run() goes through runInside(), which picks by mode
 * what the actions see: the whole text, the first or last line, lines starting with the filter, or
 * regex matches. Each part goes through runActions(), and the results are joined with the kept
 * text in a ScopedOutput bounded by the run's output limit. toDictionary() and the JSON text
 * cached by revision() write the workflow. fromDictionary() reads it back and keeps what nothing
 * read.
 */
#include "engine/TextActionSeq.h"

#include "engine/ActionFactory.h"
#include "engine/TextActionUnknown.h"
#include "engine/BundleInfo.h"
#include "base/Json.h"
#include "base/Logging.h"
#include "base/Utf8.h"
#include "text/PlainSearch.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "text/UserRegex.h"
#include "base/Uuid.h"

#include <QStringList>

#include <algorithm>

namespace quillery {

namespace {

const QString kDefaultIcon = QStringLiteral("flowchart");
const QString kActionsKey = QStringLiteral("Actions");
const QString kIdKey = QStringLiteral("Id");
const QString kAppVersionKey = QStringLiteral("APPVersion");

// Returns text itself, sharing its storage, when the marker is absent. Only when the marker is
// present is a copy made and the marker removed from it.
QString withoutMarker(const QString& text, QStringView marker)
{
    if (!text.contains(marker, Qt::CaseSensitive))
        return text;
    QString result = text;
    result.remove(marker.toString(), Qt::CaseInsensitive);
    return result;
}

// The output of a run over chosen lines or matches, put together in order from the parts of the
// input it keeps and the actions' outputs. A part that would take it past the run's output limit is
// not appended: the run then gives its input back instead.
class ScopedOutput {
public:
    ScopedOutput(qsizetype expectedUnits, OutputLimit limit) : limit_(limit)
    {
        // Reserves room for the whole input, but never more than the limit allows. A huge input
        // under a small limit therefore does not reserve memory it can never fill.
        text_.reserve(std::min(expectedUnits, limit.units()));
    }

    // False, with nothing appended, when the part would pass the limit.
    [[nodiscard]] bool append(QStringView part)
    {
        if (!limit_.fitsMore(text_.size(), part.size()))
            return false;
        text_ += part;
        return true;
    }

    // Moves the text out, leaving the output empty. Call it once, after the last append.
    QString take() { return std::move(text_); }

private:
    QString text_;
    OutputLimit limit_;
};

// Calls visit(start, end) for each line of text (between line feeds) that begins with prefix, in
// order, while it returns true.
template <typename Visit>
void forEachLineStartingWith(QStringView text, PlainSearch& prefix, Visit&& visit)
{
    // Example: "a\nb" visits (0,1) then (2,3). "a\n" also visits the empty last line (2,2),
    // because start may equal the size. An empty text is tested once, as (0,0).
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        // Only lines that begin with prefix are visited. When visit returns false, the walk stops.
        if (prefix.isPrefixOf(text.sliced(start, end - start)) && !visit(start, end))
            return;
        start = end + 1;
    }
}

} // namespace

// A new workflow gets a fresh random id and the default icon; every other field is empty or at its
// default.
TextActionSeq::TextActionSeq(const QString& name) : id_(newUuidString()), name_(name), icon_(kDefaultIcon) {}

TextActionSeq::~TextActionSeq() = default;

QString TextActionSeq::id() const { std::lock_guard lock(mutex_); return id_; }
void TextActionSeq::setId(const QString& id) { std::lock_guard lock(mutex_); id_ = id; markRevisedLocked(); }
QString TextActionSeq::name() const { std::lock_guard lock(mutex_); return name_; }
void TextActionSeq::setName(const QString& name) { std::lock_guard lock(mutex_); name_ = name; markChangedLocked(u"Name"); }
QString TextActionSeq::icon() const { std::lock_guard lock(mutex_); return icon_; }
void TextActionSeq::setIcon(const QString& icon) { std::lock_guard lock(mutex_); icon_ = icon; markChangedLocked(u"Icon"); }
QString TextActionSeq::description() const { std::lock_guard lock(mutex_); return description_; }
void TextActionSeq::setDescription(const QString& description) { std::lock_guard lock(mutex_); description_ = description; markChangedLocked(u"Description"); }
QString TextActionSeq::color() const { std::lock_guard lock(mutex_); return color_; }
void TextActionSeq::setColor(const QString& color) { std::lock_guard lock(mutex_); color_ = color; markChangedLocked(u"Color"); }
bool TextActionSeq::allowToEdit() const { std::lock_guard lock(mutex_); return allowToEdit_; }
// allowToEdit is not among the fields that fieldsDictionary writes, so this setter marks nothing.
void TextActionSeq::setAllowToEdit(bool allow) { std::lock_guard lock(mutex_); allowToEdit_ = allow; }
bool TextActionSeq::isFolder() const { return true; }
bool TextActionSeq::isFavorite() const { std::lock_guard lock(mutex_); return isFavorite_; }
void TextActionSeq::setIsFavorite(bool favorite) { std::lock_guard lock(mutex_); isFavorite_ = favorite; markChangedLocked(u"isFavorite"); }
RunToLinesType TextActionSeq::runToLinesType() const { std::lock_guard lock(mutex_); return runToLinesType_; }
void TextActionSeq::setRunToLinesType(RunToLinesType type) { std::lock_guard lock(mutex_); runToLinesType_ = type; markChangedLocked(u"RunToLinesType"); }
QString TextActionSeq::filterText() const { std::lock_guard lock(mutex_); return filterText_; }
void TextActionSeq::setFilterText(const QString& text) { std::lock_guard lock(mutex_); filterText_ = text; markChangedLocked(u"FilterText"); }
bool TextActionSeq::isDescriptionAlwaysVisible() const { std::lock_guard lock(mutex_); return isDescriptionAlwaysVisible_; }
void TextActionSeq::setIsDescriptionAlwaysVisible(bool visible) { std::lock_guard lock(mutex_); isDescriptionAlwaysVisible_ = visible; markChangedLocked(u"isDescriptionAlwaysVisible"); }

ActionList TextActionSeq::actionsArray() const
{
    std::lock_guard lock(mutex_);
    return actions_;
}

void TextActionSeq::setActionsArray(ActionList actions)
{
    {
        std::lock_guard lock(mutex_);
        actions_ = std::move(actions);
        markChangedLocked(kActionsKey);
    }
    // Emitted after the lock is released. A handler that reads the workflow back on this thread
    // would otherwise try to take mutex_ again.
    emit actionsArrayChanged();
}

std::shared_ptr<TextActionSeq> TextActionSeq::copy() const
{
    // Every action is copied too, so the duplicate shares no action object with this workflow. It
    // gets a fresh id and is not a favourite. allowToEdit, which fieldsCopy leaves out, is taken
    // from this one.
    std::shared_ptr<TextActionSeq> duplicate = fieldsCopy();
    ActionList actions;
    for (const TextActionPtr& action : actionsArray())
        actions.push_back(action->copy());
    duplicate->setActionsArray(std::move(actions));
    // The lock is taken only after setActionsArray, which locks the duplicate's mutex itself.
    std::lock_guard lock(duplicate->mutex_);
    duplicate->id_ = newUuidString();
    duplicate->isFavorite_ = false;
    duplicate->allowToEdit_ = allowToEdit();
    duplicate->markRevisedLocked();
    return duplicate;
}

std::shared_ptr<TextActionSeq> TextActionSeq::fieldsCopy() const
{
    // Copies the stored fields, including id and kept entries, but not the actions, allowToEdit or
    // the cached JSON text. copy() replaces the id afterwards.
    auto fields = std::make_shared<TextActionSeq>(QString());
    std::lock_guard lock(mutex_);
    fields->id_ = id_;
    fields->name_ = name_;
    fields->icon_ = icon_;
    fields->description_ = description_;
    fields->color_ = color_;
    fields->isFavorite_ = isFavorite_;
    fields->runToLinesType_ = runToLinesType_;
    fields->filterText_ = filterText_;
    fields->isDescriptionAlwaysVisible_ = isDescriptionAlwaysVisible_;
    fields->kept_ = kept_;
    return fields;
}

void TextActionSeq::takeStoredFields(const TextActionSeq& other)
{
    // Handing scoped_lock the same mutex twice is undefined, so a workflow asked to take its own
    // fields returns at once.
    if (&other == this)
        return;
    {
        std::scoped_lock lock(mutex_, other.mutex_);
        id_ = other.id_;
        name_ = other.name_;
        icon_ = other.icon_;
        description_ = other.description_;
        color_ = other.color_;
        isFavorite_ = other.isFavorite_;
        runToLinesType_ = other.runToLinesType_;
        filterText_ = other.filterText_;
        isDescriptionAlwaysVisible_ = other.isDescriptionAlwaysVisible_;
        // The list is copied as pointers, so both workflows then hold the same action objects.
        actions_ = other.actions_;
        kept_ = other.kept_;
        markRevisedLocked();
    }
    emit actionsArrayChanged();
}

QString TextActionSeq::stripOutputMarkers(const QString& text)
{
    // Every marker begins with "[<_": one scan for "[" (the fast search of one character) tells
    // whether any can be present.
    const QStringView view(text);
    bool mayHoldMarker = false;
    // Checks each "[" for the "[<_" start and stops at the first hit. Text with no marker comes
    // back shared and unchanged.
    for (qsizetype i = view.indexOf(u'['); i >= 0 && !mayHoldMarker; i = view.indexOf(u'[', i + 1))
        mayHoldMarker = view.sliced(i).startsWith(u"[<_");
    if (!mayHoldMarker)
        return text;
    // The markers are removed one after another; each pass copies only when its marker is present.
    QString result = withoutMarker(text, kQRCodeMarker);
    result = withoutMarker(result, kImageLinkMarker);
    return withoutMarker(result, kErrorMarker);
}

RunResult TextActionSeq::runActions(const QString& text, const RunContext& context) const
{
    return runActions(text, actionsArray(), context);
}

RunResult TextActionSeq::runActions(QString text, const ActionList& actions, const RunContext& context) const
{
    // Compared once per action, and in the regex mode once per match, so by generation.
    const uint64_t start = context.runGeneration();
    // Moving the text in lets the first step reuse its storage when no other holder shares it.
    QString result = std::move(text);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const TextActionPtr& action = actions[i];
        // A newer run changes the generation. This check lets a superseded run stop between steps
        // and report cancelled, with no text.
        if (context.runGeneration() != start) {
            qCDebug(lcEngine) << "cancel 2";
            return {.cancelled = true};
        }
        if (!action->enabled())
            continue;
        // Markers left by earlier steps are stripped before every step except the QR code step,
        // which gets the text with its markers.
        if (action->type() != TextActionType::generateQRCode)
            result = stripOutputMarkers(result);
        // The counters are read before the step, so a change after it ties the limit or failed
        // request to this step. Example: the third action is placed as step 3.
        const quint64 limitsBefore = context.limitsReached();
        const quint64 failuresBefore = context.failedRequests();
        result = action->transformTaking(std::move(result), context);
        const auto place = [&] {
            return LimitReached::Place{.workflowName = name(), .step = int(i) + 1, .actionName = action->name()};
        };
        if (context.limitsReached() != limitsBefore)
            context.placeLimitReached(place());
        if (context.failedRequests() != failuresBefore) {
            context.placeRequestFailed(place());
            // The run tells the failure (RunResult::requestFailed); a step that marks its failure
            // text as one (Text to Speech) leaves the text alone in its place, as every other step
            // gives it, wherever the run puts it: first, or amid the lines or matches kept.
            if (result.startsWith(kErrorMarker))
                result.remove(0, kErrorMarker.size());
        }
    }
    return {.text = std::move(result)};
}

RunResult TextActionSeq::runOnRegexMatches(const QString& text, const RunContext& context) const
{
    return runOnRegexMatches(text, filterText(), actionsArray(), context);
}

RunResult TextActionSeq::runOnRegexMatches(const QString& text, const QString& pattern, const ActionList& actions,
                                           const RunContext& context) const
{
    QString error;
    // Compiled on each call in multiline mode, so ^ and $ match at every line. A pattern that does
    // not compile makes the invalid-filter text the whole output.
    const std::optional<UserRegex> regex = UserRegex::compile(pattern, UREGEX_MULTILINE, &error);
    if (!regex) {
        qCDebug(lcEngine).noquote() << "Error creating regex: " + error;
        return {.text = kInvalidFilterRegexText.toString()};
    }
    qCDebug(lcEngine) << "characters:" << text.size();

    // Example: for "ab12cd" with a match at 2..4, the output gets "ab", then the actions' output
    // for "12", then, after matching ends, the tail "cd" from resume 4.
    ScopedOutput output(text.size(), context.outputLimit());
    bool overLimit = false;
    qsizetype resume = 0;
    const auto outcome = regex->forEachMatch(
        text,
        [&](const icu::RegexMatcher& match) {
            UErrorCode status = U_ZERO_ERROR;
            const qsizetype start = match.start(status);
            const qsizetype end = match.end(status);
            qCDebug(lcEngine).noquote() << QStringLiteral("%1 - %2").arg(start).arg(end);
            // The gap since the previous match goes in first, then the match's output; a cancelled
            // inner run adds its cancel marker. If either would pass the limit, the callback
            // returns false and matching stops.
            overLimit = !output.append(QStringView(text).sliced(resume, start - resume))
                        || !output.append(runActions(text.sliced(start, end - start), actions, context).textOrCancelMarker());
            resume = end;
            return !overLimit;
        },
        &context.regexBudget());
    // Checked before the outcome, because stopping from the callback ends the match loop early.
    // The input then comes back through the limit handling.
    if (overLimit)
        return runReachedLimit(StepLimit::output, text, true, context);
    switch (outcome) {
    case UserRegex::Outcome::finished:
        break;
    case UserRegex::Outcome::cancelled:
        qCDebug(lcEngine) << "cancel 2";
        return {.cancelled = true};
    case UserRegex::Outcome::timedOut:
    case UserRegex::Outcome::stackFull:
        qCDebug(lcEngine) << "Regex matching stopped at a limit";
        // A timeout or a full stack makes the invalid-filter text the output, recorded as a limit
        // reached while running over matches.
        return runReachedLimit(*limitReachedBy(outcome), kInvalidFilterRegexText.toString(), true, context);
    case UserRegex::Outcome::failed:
        qCDebug(lcEngine) << "Regex matching stopped: error";
        return {.text = kInvalidFilterRegexText.toString()};
    }
    // Appends the text after the last match, or the whole text when nothing matched.
    if (!output.append(QStringView(text).sliced(resume)))
        return runReachedLimit(StepLimit::output, text, true, context);
    return {.text = output.take()};
}

RunResult TextActionSeq::runReachedLimit(StepLimit limit, const QString& output, bool overMatches,
                                         const RunContext& context) const
{
    // The context decides the text given back for the limit. The place names this workflow,
    // without a step, and tells whether matches or lines were being run.
    RunResult result{.text = context.reachedLimit(limit, output)};
    context.placeLimitReached({.workflowName = name(), .overMatches = overMatches});
    return result;
}

RunResult TextActionSeq::run(const QString& input, const RunContext& context) const
{
    // Shared, not copied: an action that works in place copies it first, leaving input as it is.
    return run(QString(input), context);
}

RunResult TextActionSeq::run(QString&& input, const RunContext& outer) const
{
    RunResult result = runInside(std::move(input), outer);
    // The run its starter asked for tells where a step gave up; a called run leaves that to it.
    if (outer.workflowChain().empty()) {
        result.limitReached = outer.takeLimitReached();
        result.requestFailed = outer.takeRequestFailed();
    }
    return result;
}

RunResult TextActionSeq::runInside(QString&& input, const RunContext& outer) const
{
    RunToLinesType mode;
    QString filter;
    {
        std::lock_guard lock(mutex_);
        // Mode and filter are read together under one lock, so an edit made during the run cannot
        // mix two settings.
        mode = runToLinesType_;
        filter = filterText_;
    }
    // Actions that call workflows see which ones are already running, and what they may start.
    const RunContext context = outer.insideWorkflow(*this, [&] {
        qint64 lines = 0;
        PlainSearch prefix(filter);
        forEachLineStartingWith(input, prefix, [&lines](qsizetype, qsizetype) { return ++lines, true; });
        return lines;
    });
    const ActionList actions = actionsArray();

    switch (mode) {
    case RunToLinesType::allLines:
        return runActions(std::move(input), actions, context);
    case RunToLinesType::regex:
        // An empty regex filter runs the actions on the whole text.
        if (filter.isEmpty())
            return runActions(std::move(input), actions, context);
        return runOnRegexMatches(input, filter, actions, context);
    case RunToLinesType::firstLine:
    case RunToLinesType::lastLine:
    case RunToLinesType::startingWithText:
        break;
    }

    // Lines are found in place; the lines between the ones that run are kept as one part.
    const QStringView text(input);
    ScopedOutput output(text.size(), context.outputLimit());
    qsizetype keptFrom = 0;
    // Appends the kept text since the previous run line, then the line's output, and returns false
    // when either would pass the limit. keptFrom moves past the line even then, but the run then
    // gives back its input.
    const auto runLine = [&](qsizetype start, qsizetype end) {
        const bool fits = output.append(text.sliced(keptFrom, start - keptFrom))
                          && output.append(runActions(input.sliced(start, end - start), actions, context).textOrCancelMarker());
        keptFrom = end;
        return fits;
    };
    bool fits = true;
    switch (mode) {
    case RunToLinesType::firstLine: {
        const qsizetype lineFeed = text.indexOf(u'\n');
        // With no line feed, the first line is the whole text. The line feed itself is kept and
        // never passed to the actions.
        fits = runLine(0, lineFeed < 0 ? text.size() : lineFeed);
        break;
    }
    case RunToLinesType::lastLine:
        // With no line feed, lastIndexOf gives -1, so the line starts at 0 and is the whole text.
        // Example: for "a\nb" the actions run on (2,3).
        fits = runLine(text.lastIndexOf(u'\n') + 1, text.size());
        break;
    default: {
        // An empty filter runs no line, so the whole input goes to the output unchanged.
        if (filter.isEmpty())
            break;
        // The line prefix compares characters as the reader sees them, like every plain search.
        PlainSearch prefix(filter);
        forEachLineStartingWith(text, prefix, [&](qsizetype start, qsizetype end) { return fits = runLine(start, end); });
        break;
    }
    }
    // Appends the tail after the last run line. If the output would pass the limit, the input
    // comes back instead.
    if (!fits || !output.append(text.sliced(keptFrom)))
        return runReachedLimit(StepLimit::output, input, false, context);
    return {.text = output.take()};
}

Dictionary TextActionSeq::fieldsDictionary() const
{
    return {
        {QStringLiteral("Id"), id_},
        {QStringLiteral("Name"), name_},
        {QStringLiteral("Icon"), icon_},
        {QStringLiteral("Description"), description_},
        {QStringLiteral("Color"), color_},
        {QStringLiteral("isFavorite"), isFavorite_},
        {QStringLiteral("isDescriptionAlwaysVisible"), isDescriptionAlwaysVisible_},
        {QStringLiteral("RunToLinesType"), static_cast<int>(runToLinesType_)},
        {QStringLiteral("FilterText"), filterText_},
    };
}

Dictionary TextActionSeq::toDictionary(bool includeAppVersion) const
{
    Dictionary dictionary;
    KeptEntries kept;
    {
        // Fields and kept entries are taken under one lock. The actions are read afterwards
        // through actionsArray(), since mutex_ is not recursive.
        std::lock_guard lock(mutex_);
        dictionary = fieldsDictionary();
        kept = kept_;
    }
    const ActionList current = actionsArray();
    ValueList actions;
    actions.reserve(current.size());
    for (const TextActionPtr& action : current)
        actions.push_back(storedActionEntry(*action));
    if (includeAppVersion)
        dictionary.insert_or_assign(kAppVersionKey, BundleInfo::current().versionText());
    dictionary.insert_or_assign(kActionsKey, std::move(actions));
    // The kept entries are restored last, after every written key.
    kept.restoreInto(dictionary);
    return dictionary;
}

quint64 TextActionSeq::revision() const
{
    std::lock_guard lock(mutex_);
    // Every change takes a revision above all earlier ones, so the highest moves with any change.
    quint64 highest = revision_;
    for (const TextActionPtr& action : actions_)
        highest = std::max(highest, action->revision());
    return highest;
}

QString TextActionSeq::toJSONString() const
{
    // Read before the text is made: a change made meanwhile leaves the text marked older than it.
    const quint64 current = revision();
    {
        std::lock_guard lock(mutex_);
        // A cached text made at the current revision is returned; otherwise the text is written
        // afresh outside the lock.
        if (jsonText_ && jsonText_->first == current)
            return jsonText_->second;
    }
    const std::optional<QByteArray> written =
        json::write(json::toJson(toDictionary(false)), json::WriteOptions{.pretty = false, .sortedKeys = true});
    // A failed write gives an empty text, which is cached like any other.
    QString text = written ? decodeUtf8Leniently(*written) : QString();
    std::lock_guard lock(mutex_);
    // When two threads write at once, a text for an older revision never replaces a newer cached
    // one.
    if (!jsonText_ || jsonText_->first < current)
        jsonText_.emplace(current, text);
    return text;
}

std::shared_ptr<TextActionSeq> TextActionSeq::fromDictionary(const Dictionary& dictionary)
{
    // A missing or wrongly typed field falls back to its default, and a missing id keeps the fresh
    // random one.
    auto workflow = std::make_shared<TextActionSeq>(stringValue(dictionary, QStringLiteral("Name")).value_or(QString()));
    if (auto id = stringValue(dictionary, QStringLiteral("Id")))
        workflow->id_ = *id;
    workflow->icon_ = stringValue(dictionary, QStringLiteral("Icon")).value_or(kDefaultIcon);
    workflow->description_ = stringValue(dictionary, QStringLiteral("Description")).value_or(QString());
    workflow->color_ = stringValue(dictionary, QStringLiteral("Color")).value_or(QString());
    workflow->filterText_ = stringValue(dictionary, QStringLiteral("FilterText")).value_or(QString());
    workflow->isFavorite_ = boolValue(dictionary, QStringLiteral("isFavorite")).value_or(false);
    workflow->isDescriptionAlwaysVisible_ =
        boolValue(dictionary, QStringLiteral("isDescriptionAlwaysVisible")).value_or(false);
    // Only the values 0 to 4 are taken as a mode; any other value leaves the default.
    if (auto raw = integerValue(dictionary, QStringLiteral("RunToLinesType")); raw && *raw >= 0 && *raw <= 4)
        workflow->runToLinesType_ = static_cast<RunToLinesType>(*raw);

    const auto entry = dictionary.find(kActionsKey);
    // Actions are read only when the entry is a list; otherwise the workflow starts with none.
    const ValueList* entries = entry != dictionary.end() ? entry->second.asList() : nullptr;
    if (entries)
        workflow->actions_ = readStoredActions(*entries);

    // A list of actions is read (what no action reads stays in its entry); "Actions" of another
    // type comes back while the actions are not changed. "APPVersion" is written afresh by every
    // save, and the id must stay the text the app knows the workflow by.
    Dictionary written = workflow->fieldsDictionary();
    written.insert_or_assign(kActionsKey, ValueList{});
    workflow->kept_ = entries ? KeptEntries::of(dictionary, written, {kAppVersionKey, kIdKey, kActionsKey})
                              : KeptEntries::of(dictionary, written, {kAppVersionKey, kIdKey});
    return workflow;
}

std::shared_ptr<TextActionSeq> TextActionSeq::fromJSONString(const QString& text)
{
    const std::optional<json::Json> parsed = json::parseText(text, {.loneSurrogates = true});
    // Text that does not parse, or parses to something other than an object, gives null.
    if (!parsed || !parsed->is_object())
        return nullptr;
    return fromDictionary(*json::toValue(*parsed).asDictionary());
}

} // namespace quillery
