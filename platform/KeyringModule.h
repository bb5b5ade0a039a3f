#pragma once

// The table of the keyring module (libquillery-keyring.so), which holds the desktop keyring on the
// keyring library. Only makeDesktopKeyring() and the module itself use it.

#include "platform/KeychainSecretStore.h"

#include <QString>

#include <memory>

namespace quillery {

struct KeyringModuleTable {
    static constexpr int kVersion = 1;
    int version;
    std::unique_ptr<Keyring> (*makeDesktopKeyring)(const QString& service);
};

inline constexpr char kKeyringModuleFileName[] = "libquillery-keyring.so";

} // namespace quillery
