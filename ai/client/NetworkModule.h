#pragma once

// The table of the network module (libquillery-network.so), which makes the HTTP session on the
// network library. Only makeNetworkHttpSession() and the module itself use it.

#include "ai/client/HttpSession.h"

#include <memory>

namespace quillery::ai {

struct NetworkModuleTable {
    static constexpr int kVersion = 1;
    int version;
    std::shared_ptr<ThreadedHttpSession> (*makeSession)();
};

inline constexpr char kNetworkModuleFileName[] = "libquillery-network.so";

} // namespace quillery::ai
