#pragma once

// The HTTP session the AI client sends through: requests as values, data tasks that start on
// resume() and finish with one completion, and cancelling everything in flight.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillery::ai {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// The value of the first header of that name (letter case ignored).
[[nodiscard]] std::optional<QByteArray> headerValue(const HttpHeaders& headers, QByteArrayView name);

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    // Sent in this order, names as given.
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // Seconds without progress before the request fails as timed out.
    double timeoutInterval = 60;

    std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
};

// Whether an answer of this status is a success.
[[nodiscard]] constexpr bool isSuccessStatus(int statusCode) { return statusCode >= 200 && statusCode <= 299; }

// A request that failed before an answer came: never sent, cut off, timed out or cancelled.
struct TransportError {
    enum class Kind {
        unsupportedURL, // the URL is malformed or would send the key in the clear; nothing was sent
        timedOut,
        cancelled, // cancelRunningTasks(), or the session shut down
        tooLarge,  // the answer passed kMaxAnswerBytes, or its head the head's limit (64 KiB)
        network,   // the connection, the name lookup, TLS, a proxy or the HTTP framing failed
    };

    Kind kind = Kind::network;
    // What the user reads.
    QString description;

    bool operator==(const TransportError&) const = default;

    static TransportError unsupportedURL();
    static TransportError timedOut();
    static TransportError cancelled();
    static TransportError tooLarge();
};

// Answers past this size are cut off as tooLarge, so no answer can exhaust memory.
inline constexpr qint64 kMaxAnswerBytes = qint64(100) * 1024 * 1024;

// 127.0.0.1, ::1 or localhost.
[[nodiscard]] bool isLoopbackHost(const QString& host);

// Whether the key may be sent to this URL: https anywhere, http only to this machine
// (127.0.0.1, ::1, localhost). Anything else is refused as unsupportedURL.
[[nodiscard]] bool isAllowedRequestURL(const QUrl& url);

// The answer of one task: the body (present, possibly empty, whenever a response came), the status
// and headers, or the transport error. Exactly one of response and error is present.
using HttpCompletion =
    std::function<void(std::optional<QByteArray> body, std::optional<HttpResponse> response,
                        std::optional<TransportError> error)>;

// One request, not started until resume(). A task dropped without resume() never sends anything.
class HttpDataTask {
public:
    virtual ~HttpDataTask() = default;
    // Starts the request; call once. The completion then runs exactly once, on the session's
    // thread, whatever happens (also after the session has shut down). The task object may be
    // dropped at once.
    virtual void resume() = 0;
    // Cancels this task when it is still running: it completes with TransportError::cancelled().
    // Nothing when it has completed or was never resumed. Any thread; returns at once.
    virtual void cancel() {}
};

// Why an image could not be downloaded.
struct ImageDownloadFailure {
    enum class Kind {
        refused,    // not an http or https address with a host; nothing was sent
        status,     // the answer's status is no success
        notAnImage, // the answer's Content-Type is no "image/..."
        tooLarge,   // more than kMaxImageBytes
        timedOut,   // not whole within kImageDownloadSeconds
        network,    // the connection, the name lookup, TLS, a redirect or the session failed
    };

    Kind kind = Kind::network;
    // The answer's status, for status.
    int statusCode = 0;
    // The transport's text, for network.
    QString description{};

    bool operator==(const ImageDownloadFailure&) const = default;
};

// The bytes of a downloaded image, or why there are none: exactly one is present.
using ImageDownloadCompletion =
    std::function<void(std::optional<QByteArray> image, std::optional<ImageDownloadFailure> failure)>;

// What an image download accepts.
inline constexpr qint64 kMaxImageBytes = qint64(20) * 1024 * 1024;
inline constexpr int kMaxImageRedirects = 5;
inline constexpr int kImageDownloadSeconds = 60;

// Whether an image download asks for this address at all: an http or https one with a host.
[[nodiscard]] bool isImageAddress(const QUrl& url);

// The packets of a streamed answer as they arrive, then its end: a transport error, or none when
// an answer came (whatever its status). Both run on the session's thread, in order. A packet
// handler that returns an error stops the answer: the transfer is dropped and the end is that
// error.
using HttpStreamData = std::function<std::optional<TransportError>(QByteArray packet)>;
using HttpStreamEnd = std::function<void(std::optional<TransportError> error)>;

class HttpSession {
public:
    virtual ~HttpSession() = default;

    // A request whose answer is handed over packet by packet, without a size limit of its own:
    // packets stay small, and nothing is read ahead of the packet handler. timeoutInterval bounds
    // every wait for the next bytes, from the request's start to the answer's end. It is not
    // touched by cancelRunningTasks(); only the session's shut-down cancels it. This default
    // hands the whole body over as one packet.
    [[nodiscard]] virtual std::unique_ptr<HttpDataTask> streamTask(HttpRequest request, HttpStreamData onData,
                                                                    HttpStreamEnd onEnd);

    // Any thread. The completion must not block the session's thread for long.
    [[nodiscard]] virtual std::unique_ptr<HttpDataTask> dataTask(HttpRequest request, HttpCompletion completion) = 0;

    // Fetches the image at an address the AI service gave, apart from the service's requests:
    // cancelRunningTasks() does not reach it and no Authorization is sent. Only http and https,
    // redirects only to those and never from https to http, at most kMaxImageRedirects of them;
    // the answer must be a success with a Content-Type "image/..." and at most kMaxImageBytes,
    // within kImageDownloadSeconds. done runs once, on the session's thread (at once on the
    // calling thread for an address refused outright). This default fetches nothing: it fails as
    // network.
    virtual void downloadImage(const QUrl& url, ImageDownloadCompletion done);

    // Cancels every task of this session resumed before this call on the calling thread; each
    // completes with TransportError::cancelled(). Tasks resumed later are not touched. Any
    // thread; returns at once.
    virtual void cancelRunningTasks() = 0;
};

// A session with a thread of its own, which the program shuts down before its application object
// goes.
class ThreadedHttpSession : public HttpSession {
public:
    // Cancels every task, waits for their completions and stops the thread. Tasks resumed
    // afterwards complete at once on the calling thread as cancelled. Not from a completion.
    virtual void shutDown() = 0;
};

// The session on the network library (QtHttpSession), made by the network module, which is loaded
// the first time a session is made: the network library loads only for a program that may send a
// request. When the module cannot be loaded, a session whose every request fails at once with a
// network error that says why. Needs an application object; shut the session down before it goes.
[[nodiscard]] std::shared_ptr<ThreadedHttpSession> makeNetworkHttpSession();

// The session the program installed for the whole app (empty before and after). Any thread.
[[nodiscard]] std::shared_ptr<HttpSession> sharedHttpSession();
void installSharedHttpSession(std::shared_ptr<HttpSession> session);

} // namespace quillery::ai
