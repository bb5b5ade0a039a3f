/*
 * Puts a typed face on the session's key-value store: reads turn the stored variant into the type
 * asked for, and typed writes record a local-change status and emit statusChanged. Changes the
 * session reports from elsewhere become, in a task on the scheduler, a new status, two signals and
 * a valueChanged on each CloudStorageObject observing a changed key. Adding, removing and
 * notifying observers all run as scheduler tasks that first check, through QPointer, that the
 * store still exists. CloudStorageObject::make binds one key to a getter and a setter chosen by
 * kind, with a default for absent or rejected values.
 */
#include "sync/CloudStorageSync.h"

#include "base/Environment.h"
#include "sync/SyncLogging.h"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <atomic>

namespace quillery {

namespace {

// The process-wide instance: setShared only stores the pointer and takes no ownership of it.
std::atomic<CloudStorageSync*> sharedInstance{nullptr};

QString mediumTime(const QDateTime& date)
{
    const std::shared_ptr<const Environment> environment = Environment::current();
    // ICU's medium time style in the environment's locale and time zone; when ICU gives no
    // formatter, the time is written as HH:mm:ss instead.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, environment->locale));
    if (!format)
        return date.time().toString(QStringLiteral("HH:mm:ss"));
    const std::u16string zone = environment->timeZoneId.toStdU16String();
    // adoptTimeZone makes the formatter own the zone created here.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(zone.data(), int32_t(zone.size()))));
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

const char* reasonName(CloudStorageSync::ChangeReason reason)
{
    switch (reason) {
    case CloudStorageSync::ChangeReason::serverChange:
        return "serverChange";
    case CloudStorageSync::ChangeReason::initialSyncChange:
        return "initialSyncChange";
    case CloudStorageSync::ChangeReason::quotaViolationChange:
        return "quotaViolationChange";
    case CloudStorageSync::ChangeReason::accountChange:
        return "accountChange";
    }
    // A value outside the four enumerators gives "unknown".
    return "unknown";
}

bool isNumber(const QVariant& value)
{
    // Bool counts as a number, so integer, real and boolean read a stored true as 1; a type not
    // listed here reads as 0 or false.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

QString CloudStorageSync::Status::text() const
{
    // Example: a local change to two keys reads "[10:15:02 AM] Local change: a, b", with the time
    // in the locale's medium style.
    QString result = u'[' + mediumTime(date) + u']';
    const QString keyList = keys.join(QStringLiteral(", "));
    switch (source) {
    case Source::initial:
        return result + QStringLiteral(" Initial");
    case Source::localChange:
        return result + QStringLiteral(" Local change: ") + keyList;
    case Source::externalChange:
        return result + QStringLiteral(" External change (") + QLatin1String(reason ? reasonName(*reason) : "unknown")
            + QStringLiteral("): ") + keyList;
    }
    return result;
}

CloudStorageSync::CloudStorageSync(SyncSession& session, std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), session_(session), scheduler_(std::move(scheduler))
{
    status_ = {QDateTime::fromMSecsSinceEpoch(session_.nowMs()), Status::Source::initial, std::nullopt, {}};
    // The reason goes on as an int so that handleExternalChange can drop values outside the
    // enumeration.
    connect(&session_, &SyncSession::keyValuesChangedExternally, this,
            [this](KeyValueChangeReason reason, const QStringList& keys) { handleExternalChange(int(reason), keys); });
}

CloudStorageSync* CloudStorageSync::shared() { return sharedInstance.load(); }

void CloudStorageSync::setShared(CloudStorageSync* instance) { sharedInstance.store(instance); }

std::optional<QVariant> CloudStorageSync::object(const QString& key) const { return session_.keyValue(key); }

void CloudStorageSync::setObject(const std::optional<QVariant>& value, const QString& key)
{
    session_.setKeyValue(key, value);
}

void CloudStorageSync::remove(const QString& key) { session_.setKeyValue(key, std::nullopt); }

std::optional<QString> CloudStorageSync::string(const QString& key) const
{
    const std::optional<QVariant> value = object(key);
    // Only a stored text counts; a number under the key gives nothing, not its digits.
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<QUrl> CloudStorageSync::url(const QString& key) const
{
    const std::optional<QString> text = string(key);
    if (!text)
        return std::nullopt;
    // Strict parsing: text that is no valid URL, or that is empty, gives nothing.
    const QUrl parsed(*text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    return parsed;
}

std::optional<QVariantList> CloudStorageSync::array(const QString& key) const
{
    const std::optional<QVariant> value = object(key);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value->toList();
}

std::optional<QVariantMap> CloudStorageSync::dictionary(const QString& key) const
{
    const std::optional<QVariant> value = object(key);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

std::optional<QByteArray> CloudStorageSync::data(const QString& key) const
{
    const std::optional<QVariant> value = object(key);
    if (!value || value->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value->toByteArray();
}

std::optional<qint64> CloudStorageSync::integer(const QString& key) const
{
    const std::optional<QVariant> value = object(key);
    if (!value)
        return std::nullopt;
    // A double within about ±9.2e18 is truncated (3.9 gives 3, -3.9 gives -3); beyond that the
    // result is 0, since qint64 cannot hold it.
    if (value->typeId() == QMetaType::Double) {
        const double number = value->toDouble();
        return number >= -9.2e18 && number <= 9.2e18 ? qint64(number) : 0;
    }
    // A value of any other type gives 0 rather than nothing, so nothing means only that the key is
    // absent.
    return isNumber(*value) ? value->toLongLong() : 0;
}

std::optional<double> CloudStorageSync::real(const QString& key) const
{
    const std::optional<QVariant> value = object(key);
    if (!value)
        return std::nullopt;
    return isNumber(*value) ? value->toDouble() : 0.0;
}

std::optional<bool> CloudStorageSync::boolean(const QString& key) const
{
    const std::optional<QVariant> value = object(key);
    if (!value)
        return std::nullopt;
    // Any nonzero number is true; a text, even "true", is false.
    return isNumber(*value) && value->toDouble() != 0;
}

void CloudStorageSync::setTyped(const QString& key, const std::optional<QVariant>& value)
{
    session_.setKeyValue(key, value);
    // Only the typed setters record a status: setObject and remove write without one.
    status_ = {QDateTime::fromMSecsSinceEpoch(session_.nowMs()), Status::Source::localChange, std::nullopt, {key}};
    emit statusChanged();
}

void CloudStorageSync::set(const std::optional<QString>& value, const QString& key)
{
    // No text removes the key, as remove() does.
    setTyped(key, value ? std::optional<QVariant>(*value) : std::nullopt);
}

void CloudStorageSync::set(const QUrl& value, const QString& key)
{
    // Kept as fully encoded text, which url() parses back.
    setTyped(key, QVariant(value.toString(QUrl::FullyEncoded)));
}

void CloudStorageSync::set(const QByteArray& value, const QString& key) { setTyped(key, QVariant(value)); }
void CloudStorageSync::set(const QVariantList& value, const QString& key) { setTyped(key, QVariant(value)); }
void CloudStorageSync::set(const QVariantMap& value, const QString& key) { setTyped(key, QVariant(value)); }
void CloudStorageSync::set(qint64 value, const QString& key) { setTyped(key, QVariant(value)); }
void CloudStorageSync::set(double value, const QString& key) { setTyped(key, QVariant(value)); }
void CloudStorageSync::set(bool value, const QString& key) { setTyped(key, QVariant(value)); }

void CloudStorageSync::addObserver(CloudStorageObject* observer, const QString& key)
{
    // Deferred: when the task runs, it adds nothing if the store or the observer is gone by then.
    // Adding one observer twice under a key lists it twice, and it is then told twice.
    scheduler_->schedule(std::chrono::milliseconds(0),
                         [self = QPointer<CloudStorageSync>(this), observer = QPointer<CloudStorageObject>(observer), key] {
                             if (self && observer)
                                 self->observers_[key].push_back(observer);
                         });
}

void CloudStorageSync::removeObserver(CloudStorageObject* observer)
{
    // Identity only: the object may be half destroyed.
    const void* identity = observer;
    // Matched by address alone, under every key; any observer already destroyed is dropped from
    // each list as well.
    scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<CloudStorageSync>(this), identity] {
        if (!self)
            return;
        for (auto& [key, list] : self->observers_) {
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const QPointer<CloudStorageObject>& o) { return !o || o.data() == identity; }),
                       list.end());
        }
    });
}

void CloudStorageSync::notifyObservers(const QString& key)
{
    // The observers are told in a later task, not during the write.
    scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<CloudStorageSync>(this), key] {
        if (self)
            self->notifyNow(key);
    });
}

void CloudStorageSync::notifyNow(const QString& key)
{
    const auto found = observers_.find(key);
    if (found == observers_.end())
        return;
    // A copy: an observer may go away while it is told.
    const std::vector<QPointer<CloudStorageObject>> observers = found->second;
    // Observers destroyed since the copy was taken are skipped.
    for (const QPointer<CloudStorageObject>& observer : observers) {
        if (observer)
            emit observer->valueChanged();
    }
}

void CloudStorageSync::synchronize() { session_.synchronizeKeyValues(); }

void CloudStorageSync::synchronizeSoon() { session_.synchronizeKeyValuesSoon(); }

void CloudStorageSync::handleExternalChange(std::optional<int> reason, const QStringList& keys)
{
    std::optional<ChangeReason> known;
    // Only 0 through 3 become a ChangeReason; any other value, or none, shows as "unknown" in the
    // status text.
    if (reason && *reason >= 0 && *reason <= 3)
        known = ChangeReason(*reason);
    scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<CloudStorageSync>(this), known, keys] {
        if (!self)
            return;
        // In order: the status is replaced and logged, statusChanged and externalChangeArrived are
        // emitted, then each changed key's observers are told within this same task.
        self->status_ = {QDateTime::fromMSecsSinceEpoch(self->session_.nowMs()), Status::Source::externalChange, known, keys};
        qCDebug(lcSync).noquote() << self->status_.text();
        emit self->statusChanged();
        emit self->externalChangeArrived();
        for (const QString& key : keys)
            self->notifyNow(key);
    });
}

// Store objects.

CloudStorageObject::CloudStorageObject(CloudStorageSync& sync, QString key, std::function<QVariant()> syncGet,
                                       std::function<void(const QVariant&)> syncSet)
    : sync_(&sync), key_(std::move(key)), syncGet_(std::move(syncGet)), syncSet_(std::move(syncSet))
{
    // Registration is scheduled, so an object made now is not told of changes until that task has
    // run.
    sync.addObserver(this, key_);
}

CloudStorageObject::~CloudStorageObject()
{
    // Removal goes by address through a scheduled task, as this object may be gone by the time it
    // runs.
    if (sync_)
        sync_->removeObserver(this);
}

std::unique_ptr<CloudStorageObject> CloudStorageObject::make(CloudStorageSync& sync, const QString& key, Kind kind,
                                                             std::optional<QVariant> defaultValue,
                                                             std::function<bool(const QVariant&)> isCase)
{
    CloudStorageSync* store = &sync;
    // With no default, the fallback is an invalid QVariant.
    const QVariant fallback = defaultValue.value_or(QVariant());
    // Enumerations read as their base type. A value of the wrong type reads differently by kind:
    // for string, url and data it is invalid and the default applies; for boolean, integer and
    // real the store gives false or 0, which is kept.
    auto read = [store, key, kind]() -> QVariant {
        switch (kind) {
        case Kind::boolean:
            if (const std::optional<bool> value = store->boolean(key))
                return *value;
            break;
        case Kind::integer:
        case Kind::integerEnumeration:
            if (const std::optional<qint64> value = store->integer(key))
                return *value;
            break;
        case Kind::real:
            if (const std::optional<double> value = store->real(key))
                return *value;
            break;
        case Kind::string:
        case Kind::textEnumeration:
            if (const std::optional<QString> value = store->string(key))
                return *value;
            break;
        case Kind::url:
            if (const std::optional<QUrl> value = store->url(key))
                return *value;
            break;
        case Kind::data:
            if (const std::optional<QByteArray> value = store->data(key))
                return *value;
            break;
        }
        return {};
    };
    // The default also replaces a value isCase rejects: a text enumeration whose isCase accepts
    // only "light" and "dark" reads a stored "blue" as the default.
    auto syncGet = [read, fallback, isCase] {
        const QVariant value = read();
        if (!value.isValid() || (isCase && !isCase(value)))
            return fallback;
        return value;
    };
    auto syncSet = [store, key, kind](const QVariant& value) {
        // An invalid value removes the key.
        if (!value.isValid()) {
            store->set(std::optional<QString>(), key);
            return;
        }
        switch (kind) {
        case Kind::boolean:
            store->set(value.toBool(), key);
            break;
        case Kind::integer:
        case Kind::integerEnumeration:
            // toLongLong converts what it can; text that is no number becomes 0.
            store->set(value.toLongLong(), key);
            break;
        case Kind::real:
            store->set(value.toDouble(), key);
            break;
        case Kind::string:
        case Kind::textEnumeration:
            store->set(std::optional<QString>(value.toString()), key);
            break;
        case Kind::url:
            store->set(value.toUrl(), key);
            break;
        case Kind::data:
            store->set(value.toByteArray(), key);
            break;
        }
    };
    return std::unique_ptr<CloudStorageObject>(new CloudStorageObject(sync, key, std::move(syncGet), std::move(syncSet)));
}

void CloudStorageObject::setValue(const QVariant& value)
{
    // The write comes first; then the observers of this key, this object among them, are told in a
    // scheduled task.
    syncSet_(value);
    if (sync_) {
        sync_->notifyObservers(key_);
        // Written at each keystroke of a long word list: the folder gets the last of them.
        sync_->synchronizeSoon();
    }
}

} // namespace quillery
