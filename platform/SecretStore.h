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
};

} // namespace quillery
