#pragma once

#include "ui/media/AudioPlayback.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>

#include <chrono>

namespace quillery {

// Playback through Qt Multimedia from a copy of the bytes it owns; the default audio output, which
// follows the system's when outputs come or go.
// A sound that has neither loaded nor failed within the load bound fails then, as a backend may never
// answer. A position outside the sound is clamped into [0, duration].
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
    [[nodiscard]] bool hasAudioOutput() const override;

private:
    void statusChanged(QMediaPlayer::MediaStatus status);
    void fail(const QString& description);

    // The sound in a file in memory, which the player reads by its path: every backend plays a
    // file, while a stream handed over as a device never loads under GStreamer. It outlives the
    // player that reads it.
    QFile sound_;
    QMediaDevices devices_;
    QAudioOutput output_;
    QMediaPlayer player_;
    QTimer loadBound_;
    bool settled_ = false;
};

} // namespace quillery
