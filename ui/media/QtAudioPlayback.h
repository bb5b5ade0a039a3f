#pragma once

#include "ui/media/AudioPlayback.h"

#include <QTimer>

#include <chrono>
#include <optional>

namespace quillery {

// Playback through Qt Multimedia from a copy of the bytes it owns; the default audio output, which
// follows the system's when outputs come or go.
// The media objects live on a thread of their own, shared by every playback: the sound server keeps
// whoever calls them waiting until it answers (a stopped one, whose connections the kernel still
// accepts, for as long as it stays stopped), and the window must not wait. This object passes the
// commands on and answers from what the media objects last told, or from what the commands not yet
// carried out ask for.
// A sound that has neither loaded nor failed within the load bound fails then, naming the sound
// server, for which the audio output waits. A position outside the sound is clamped into
// [0, duration]; the duration is at least the furthest position the sound has played to, whatever
// length the sound tells.
class QtAudioPlayback final : public AudioPlayback {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLoadBound{10'000};

    explicit QtAudioPlayback(QObject* parent = nullptr, std::chrono::milliseconds loadBound = kLoadBound);
    ~QtAudioPlayback() override;

    void load(const QByteArray& bytes) override;
    void play() override;
    void pause() override;
    [[nodiscard]] bool isPlaying() const override;
    [[nodiscard]] double duration() const override;
    [[nodiscard]] double position() const override;
    void setPosition(double seconds) override;
    [[nodiscard]] std::optional<bool> hasAudioOutput() const override;

private:
    class Media;

    // Numbers the command and hands it to the media objects.
    template <class Command>
    void send(Command command);
    void fail(const QString& description);

    Media* media_; // on the audio thread; deleted there
    QTimer loadBound_;
    // Commands sent, and loads among them: a report answers the newest only.
    quint64 sent_ = 0;
    quint64 loads_ = 0;
    bool settled_ = false;
    bool playing_ = false;
    double duration_ = 0;
    double position_ = 0;
    std::optional<bool> audioOutput_;
};

} // namespace quillery
