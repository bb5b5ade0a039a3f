#pragma once

// The HTTP session on Qt Network's sockets: a thread of its own, one connection per request, and
// our own reading of the response (HttpExchange), which bounds the head as it arrives.
//
// resume() and cancelRunningTasks() queue their work to that thread and return at once; work
// queued from one thread runs in the order it was queued. Completions run on that thread.
// Replies are kept whole in memory up to kMaxAnswerBytes, a streamed answer only a small read
// buffer at a time; redirects are followed only within the same origin, so the key never goes to
// another host; TLS certificates are always verified.
// Diagnostics (category quillery.ai) name the method, path, status and size, never a header or
// a body.

#include "ai/client/HttpSession.h"

#include <memory>

namespace quillery::ai {

class QtHttpSession final : public ThreadedHttpSession {
public:
    // Starts the network thread. Needs an application object, and must be shut down before it
    // goes.
    QtHttpSession();
    // Shuts down.
    ~QtHttpSession() override;
    QtHttpSession(const QtHttpSession&) = delete;
    QtHttpSession& operator=(const QtHttpSession&) = delete;

    [[nodiscard]] std::unique_ptr<HttpDataTask> dataTask(HttpRequest request, HttpCompletion completion) override;
    [[nodiscard]] std::unique_ptr<HttpDataTask> streamTask(HttpRequest request, HttpStreamData onData,
                                                            HttpStreamEnd onEnd) override;
    void downloadImage(const QUrl& url, ImageDownloadCompletion done) override;
    void cancelRunningTasks() override;

    void shutDown() override;

    class Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace quillery::ai
