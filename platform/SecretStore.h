#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quillery {

// Where the user's AI-service key is kept: the desktop keyring where one is reachable, otherwise
// the private app-group settings file. Secrets are never logged.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Nothing when no secret is stored under the key.
    virtual std::optional<QString> secret(const QString& key) const = 0;
    virtual void setSecret(const QString& key, const QString& secret) = 0;
    virtual void removeSecret(const QString& key) = 0;
    // Stores secret only when none is stored under the key: for moving a key kept elsewhere
    // without replacing the user's current one.
    virtual void setSecretIfAbsent(const QString& key, const QString& secret)
    {
        if (!this->secret(key))
            setSecret(key, secret);
    }
    // observer runs on the thread that built the store whenever the secrets it reads may have
    // changed other than through this object: a keyring that answers after start. One observer at
    // a time; an empty function removes it. A store whose secrets change only through its own
    // calls never runs it.
    virtual void setChangeObserver(std::function<void()> observer) { (void)observer; }
    // True when the secrets are kept in the private settings file because no keyring service is in
    // use; may change when the change observer runs.
    virtual bool keptInSettingsFile() const { return false; }
};

} // namespace quillery
