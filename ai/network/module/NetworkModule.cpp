// The network module: the HTTP session on Qt Network, built apart so that Qt Network (with its
// Kerberos, proxy and compression libraries) loads only for a program that may send a request.

#include "ai/client/NetworkModule.h"
#include "ai/network/QtHttpSession.h"
#include "base/LoadableModule.h"

namespace quillery::ai {

namespace {

std::shared_ptr<ThreadedHttpSession> makeSession()
{
    return std::make_shared<QtHttpSession>();
}

constexpr NetworkModuleTable kTable{NetworkModuleTable::kVersion, &makeSession};

} // namespace

} // namespace quillery::ai

QUILLERY_MODULE_ENTRY(quillery::ai::kTable)
