#pragma once

#include "sync/SyncSession.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillery {

class CloudStorageObject;

// Single values kept in the key-value store that syncs between the user's devices, with typed
// access, the status of the last change and the store objects to tell when a key changes. Reads
// and writes go straight to the store; observers are told on the main thread.
class CloudStorageSync : public QObject {
    Q_OBJECT

public:
    using ChangeReason = KeyValueChangeReason;

    struct Status {
        enum class Source { externalChange, initial, localChange };
        QDateTime date;
        Source source = Source::initial;
        // Only for externalChange; none when the change carried no known reason.
        std::optional<ChangeReason> reason;
        QStringList keys;

        // "[10:04:05 AM] Local change: key", with the locale's medium time.
        QString text() const;
    };

    CloudStorageSync(SyncSession& session, std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);

    // The app's one instance (the shared application state's); null before it exists.
    static CloudStorageSync* shared();
    static void setShared(CloudStorageSync* instance);

    const Status& status() const { return status_; }

    std::optional<QVariant> object(const QString& key) const;
    // Status unchanged; none removes.
    void setObject(const std::optional<QVariant>& value, const QString& key);
    void remove(const QString& key);
    std::optional<QString> string(const QString& key) const;
    std::optional<QUrl> url(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // A stored value of another kind reads as 0 / 0.0 / false.
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;

    // Typed writes; each sets the status to a local change of the key.
    void set(const std::optional<QString>& value, const QString& key);
    void set(const QUrl& value, const QString& key);
    void set(const QByteArray& value, const QString& key);
    void set(const QVariantList& value, const QString& key);
    void set(const QVariantMap& value, const QString& key);
    void set(qint64 value, const QString& key);
    void set(int value, const QString& key) { set(qint64(value), key); }
    void set(double value, const QString& key);
    void set(bool value, const QString& key);

    // Observation; each takes effect on the main thread's next turn.
    void addObserver(CloudStorageObject* observer, const QString& key);
    void removeObserver(CloudStorageObject* observer);
    void notifyObservers(const QString& key);

    // Writes this device's entries to the sync folder and looks for the others'.
    void synchronize();
    // The same a short while later, once for all the requests made until then.
    void synchronizeSoon();
    // An external change as the store reports it: a raw reason (none, or outside the four
    // reasons: unknown) and the keys.
    void handleExternalChange(std::optional<int> reason, const QStringList& keys);

signals:
    void statusChanged();
    // After every external change, before the observers are told.
    void externalChangeArrived();

private:
    void setTyped(const QString& key, const std::optional<QVariant>& value);
    void notifyNow(const QString& key);

    SyncSession& session_;
    std::shared_ptr<Scheduler> scheduler_;
    std::map<QString, std::vector<QPointer<CloudStorageObject>>> observers_;
    Status status_;
};

// One synced value: reads give the store's value (or the default), writes store it, tell the key's
// observers and synchronize shortly after. valueChanged() is the change signal for every write, here or on
// another device.
class CloudStorageObject : public QObject {
    Q_OBJECT

public:
    enum class Kind { boolean, integer, real, string, url, data, integerEnumeration, textEnumeration };

    // defaultValue: what a read gives when the key is absent (or, for an enumeration, holds no
    // case); none makes the optional form, whose reads give an invalid QVariant when absent and
    // whose writes of an invalid QVariant remove the key. isCase tells an enumeration's raw values.
    static std::unique_ptr<CloudStorageObject> make(CloudStorageSync& sync, const QString& key, Kind kind,
                                                    std::optional<QVariant> defaultValue,
                                                    std::function<bool(const QVariant&)> isCase = {});
    ~CloudStorageObject() override;

    QString key() const { return key_; }
    QVariant value() const { return syncGet_(); }
    void setValue(const QVariant& value);

signals:
    void valueChanged();

private:
    CloudStorageObject(CloudStorageSync& sync, QString key, std::function<QVariant()> syncGet,
                       std::function<void(const QVariant&)> syncSet);

    QPointer<CloudStorageSync> sync_;
    QString key_;
    std::function<QVariant()> syncGet_;
    std::function<void(const QVariant&)> syncSet_;
};

} // namespace quillery
