#pragma once

#include "ai/client/HttpSession.h"
#include "app/AppServices.h"

#include <memory>

namespace quillery {

// Hands the app's cancel requests to an HTTP session: AppServices::webTasks for the shared one.
class SessionTaskCanceller final : public WebTaskCanceller {
public:
    explicit SessionTaskCanceller(std::shared_ptr<ai::HttpSession> session) : session_(std::move(session)) {}
    void cancelRunningTasks() override { session_->cancelRunningTasks(); }

private:
    std::shared_ptr<ai::HttpSession> session_;
};

} // namespace quillery
