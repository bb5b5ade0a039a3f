#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillery {

// One sound and its playback, for the speech player. After load(), exactly one of loaded() and
// failed() follows, usually on a later turn of the event loop. Times are in seconds. Main thread.
// The playbacks alive in a process may share one connection to the sound server, which then lives
// as long as the last of them: let one go before loading the next, or a connection that ended with
// its server is the one the next sound gets.
class AudioPlayback : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void load(const QByteArray& bytes) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // 0 while unknown; some backends learn it only after loaded(). Never less than position().
    [[nodiscard]] virtual double duration() const = 0;
    [[nodiscard]] virtual double position() const = 0;
    // Any value may be asked for; the playback decides what one outside the sound means.
    virtual void setPosition(double seconds) = 0;
    // Whether the system has an audio output to play through, once the playback has learnt it.
    // Without one nothing is heard, and a sound may fail to load.
    [[nodiscard]] virtual std::optional<bool> hasAudioOutput() const = 0;

signals:
    void loaded();
    // Why, for the user.
    void failed(const QString& description);
    // hasAudioOutput() changed.
    void audioOutputChanged();
};

using AudioPlaybackFactory = std::function<std::unique_ptr<AudioPlayback>()>;

} // namespace quillery
