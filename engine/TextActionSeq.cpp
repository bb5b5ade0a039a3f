#include "engine/TextActionSeq.h"

#include "engine/ActionFactory.h"
#include "engine/BundleInfo.h"
#include "base/Json.h"
#include "base/Logging.h"
#include "text/PlainSearch.h"
#include "engine/RunContext.h"
#include "text/UserRegex.h"
#include "base/Uuid.h"

#include <QStringList>

#include <algorithm>

namespace quillery {

namespace {

const QString kDefaultIcon = QStringLiteral("flowchart");

QString withoutMarker(const QString& text, QStringView marker)
{
    if (!text.contains(marker, Qt::CaseSensitive))
        return text;
    QString result = text;
    result.remove(marker.toString(), Qt::CaseInsensitive);
    return result;
}

} // namespace

TextActionSeq::TextActionSeq(const QString& name) : id_(newUuidString()), name_(name), icon_(kDefaultIcon) {}

TextActionSeq::~TextActionSeq() = default;

QString TextActionSeq::id() const { std::lock_guard lock(mutex_); return id_; }
void TextActionSeq::setId(const QString& id) { std::lock_guard lock(mutex_); id_ = id; }
QString TextActionSeq::name() const { std::lock_guard lock(mutex_); return name_; }
void TextActionSeq::setName(const QString& name) { std::lock_guard lock(mutex_); name_ = name; }
QString TextActionSeq::icon() const { std::lock_guard lock(mutex_); return icon_; }
void TextActionSeq::setIcon(const QString& icon) { std::lock_guard lock(mutex_); icon_ = icon; }
QString TextActionSeq::description() const { std::lock_guard lock(mutex_); return description_; }
void TextActionSeq::setDescription(const QString& description) { std::lock_guard lock(mutex_); description_ = description; }
QString TextActionSeq::color() const { std::lock_guard lock(mutex_); return color_; }
void TextActionSeq::setColor(const QString& color) { std::lock_guard lock(mutex_); color_ = color; }
bool TextActionSeq::allowToEdit() const { std::lock_guard lock(mutex_); return allowToEdit_; }
void TextActionSeq::setAllowToEdit(bool allow) { std::lock_guard lock(mutex_); allowToEdit_ = allow; }
bool TextActionSeq::isFolder() const { return true; }
bool TextActionSeq::isFavorite() const { std::lock_guard lock(mutex_); return isFavorite_; }
void TextActionSeq::setIsFavorite(bool favorite) { std::lock_guard lock(mutex_); isFavorite_ = favorite; }
RunToLinesType TextActionSeq::runToLinesType() const { std::lock_guard lock(mutex_); return runToLinesType_; }
void TextActionSeq::setRunToLinesType(RunToLinesType type) { std::lock_guard lock(mutex_); runToLinesType_ = type; }
QString TextActionSeq::filterText() const { std::lock_guard lock(mutex_); return filterText_; }
void TextActionSeq::setFilterText(const QString& text) { std::lock_guard lock(mutex_); filterText_ = text; }
bool TextActionSeq::isDescriptionAlwaysVisible() const { std::lock_guard lock(mutex_); return isDescriptionAlwaysVisible_; }
void TextActionSeq::setIsDescriptionAlwaysVisible(bool visible) { std::lock_guard lock(mutex_); isDescriptionAlwaysVisible_ = visible; }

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
    }
    emit actionsArrayChanged();
}

std::shared_ptr<TextActionSeq> TextActionSeq::copy() const
{
    auto duplicate = std::make_shared<TextActionSeq>(name());
    ActionList actions;
    for (const TextActionPtr& action : actionsArray())
        actions.push_back(action->copy());
    duplicate->setActionsArray(std::move(actions));
    std::lock_guard lock(mutex_);
    duplicate->icon_ = icon_;
    duplicate->description_ = description_;
    duplicate->color_ = color_;
    duplicate->allowToEdit_ = allowToEdit_;
    duplicate->isDescriptionAlwaysVisible_ = isDescriptionAlwaysVisible_;
    duplicate->runToLinesType_ = runToLinesType_;
    duplicate->filterText_ = filterText_;
    return duplicate;
}

QString TextActionSeq::stripOutputMarkers(const QString& text)
{
    QString result = withoutMarker(text, kQRCodeMarker);
    result = withoutMarker(result, kImageLinkMarker);
    return withoutMarker(result, kErrorMarker);
}

RunResult TextActionSeq::runActions(const QString& text, const RunContext& context) const
{
    return runActions(text, actionsArray(), context);
}

RunResult TextActionSeq::runActions(const QString& text, const ActionList& actions, const RunContext& context) const
{
    const QString startId = context.currentRunId();
    QString result = text;
    for (const TextActionPtr& action : actions) {
        if (context.currentRunId() != startId) {
            qCDebug(lcEngine) << "cancel 2";
            return {.cancelled = true};
        }
        if (!action->enabled())
            continue;
        if (action->type() != TextActionType::generateQRCode)
            result = stripOutputMarkers(result);
        result = action->transform(result, context);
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
    const std::optional<UserRegex> regex = UserRegex::compile(pattern, UREGEX_MULTILINE, &error);
    if (!regex) {
        qCDebug(lcEngine).noquote() << "Error creating regex: " + error;
        return {.text = kInvalidFilterRegexText.toString()};
    }
    qCDebug(lcEngine) << "characters:" << text.size();

    QString result;
    result.reserve(text.size());
    qsizetype resume = 0;
    const auto outcome = regex->forEachMatch(text, [&](const icu::RegexMatcher& match) {
        UErrorCode status = U_ZERO_ERROR;
        const qsizetype start = match.start(status);
        const qsizetype end = match.end(status);
        if (resume < start)
            result += QStringView(text).sliced(resume, start - resume);
        qCDebug(lcEngine).noquote() << QStringLiteral("%1 - %2").arg(start).arg(end);
        result += runActions(text.sliced(start, end - start), actions, context).textOrCancelMarker();
        resume = end;
        return true;
    });
    if (outcome != UserRegex::Outcome::finished) {
        qCDebug(lcEngine) << "Regex matching stopped:" << (outcome == UserRegex::Outcome::timedOut ? "time limit" : "error");
        return {.text = kInvalidFilterRegexText.toString()};
    }
    if (resume < text.size())
        result += QStringView(text).sliced(resume);
    return {.text = std::move(result)};
}

RunResult TextActionSeq::run(const QString& input, const RunContext& outer) const
{
    RunToLinesType mode;
    QString filter;
    QString id;
    {
        std::lock_guard lock(mutex_);
        mode = runToLinesType_;
        filter = filterText_;
        id = id_;
    }
    // Actions that call workflows see which ones are already running.
    const RunContext context = outer.insideWorkflow(id);
    const ActionList actions = actionsArray();

    switch (mode) {
    case RunToLinesType::allLines:
        return runActions(input, actions, context);
    case RunToLinesType::regex:
        if (filter.isEmpty())
            return runActions(input, actions, context);
        return runOnRegexMatches(input, filter, actions, context);
    case RunToLinesType::firstLine:
    case RunToLinesType::lastLine:
    case RunToLinesType::startingWithText:
        break;
    }

    // The line prefix compares characters as the reader sees them, like every plain search.
    PlainSearch prefix(filter);
    const QStringList lines = input.split(u'\n');
    QString result;
    result.reserve(input.size());
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (index > 0)
            result += u'\n';
        const QString& line = lines[index];
        bool transformLine = false;
        switch (mode) {
        case RunToLinesType::firstLine:
            transformLine = index == 0;
            break;
        case RunToLinesType::lastLine:
            transformLine = index == lines.size() - 1;
            break;
        default:
            transformLine = !filter.isEmpty() && prefix.isPrefixOf(line);
            break;
        }
        result += transformLine ? runActions(line, actions, context).textOrCancelMarker() : line;
    }
    return {.text = std::move(result)};
}

Dictionary TextActionSeq::toDictionary(bool includeAppVersion) const
{
    Dictionary dictionary;
    {
        std::lock_guard lock(mutex_);
        dictionary = {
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
    if (includeAppVersion)
        dictionary.insert_or_assign(QStringLiteral("APPVersion"), BundleInfo::current().versionText());
    ValueList actions;
    for (const TextActionPtr& action : actionsArray())
        actions.emplace_back(action->toDictionary());
    dictionary.insert_or_assign(QStringLiteral("Actions"), std::move(actions));
    return dictionary;
}

QString TextActionSeq::toJSONString() const
{
    const std::optional<QByteArray> text =
        json::write(json::toJson(toDictionary(false)), json::WriteOptions{.pretty = false, .sortedKeys = true});
    return text ? QString::fromUtf8(*text) : QString();
}

std::shared_ptr<TextActionSeq> TextActionSeq::fromDictionary(const Dictionary& dictionary)
{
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
    if (auto raw = integerValue(dictionary, QStringLiteral("RunToLinesType")); raw && *raw >= 0 && *raw <= 4)
        workflow->runToLinesType_ = static_cast<RunToLinesType>(*raw);

    ActionList actions;
    const auto entry = dictionary.find(QStringLiteral("Actions"));
    const ValueList* entries = entry != dictionary.end() ? entry->second.asList() : nullptr;
    // Only a list made wholly of dictionaries counts as an action list.
    const bool isActionList = entries && std::all_of(entries->begin(), entries->end(),
                                                     [](const Value& v) { return v.isDictionary(); });
    if (isActionList) {
        for (const Value& element : *entries) {
            const Dictionary* actionDictionary = element.asDictionary();
            const auto raw = integerValue(*actionDictionary, QStringLiteral("Type"));
            const auto type = raw ? textActionTypeFromRaw(*raw) : std::nullopt;
            if (!type)
                continue;
            if (TextActionPtr action = makeAction(*type, *actionDictionary))
                actions.push_back(std::move(action));
        }
    }
    workflow->actions_ = std::move(actions);
    return workflow;
}

std::shared_ptr<TextActionSeq> TextActionSeq::fromJSONString(const QString& text)
{
    const std::optional<json::Json> parsed = json::parseText(text);
    if (!parsed || !parsed->is_object())
        return nullptr;
    return fromDictionary(*json::toValue(*parsed).asDictionary());
}

} // namespace quillery
