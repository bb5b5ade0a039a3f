#pragma once

#include "ui/media/AudioPlayback.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace quillery {

// Playback through Qt Multimedia from a copy of the bytes it owns; the default audio output, which
// follows the system's when outputs come or go.
// A position outside the sound is clamped into [0, duration].
class QtAudioPlayback final : public AudioPlayback {
    Q_OBJECT

public:
    explicit QtAudioPlayback(QObject* parent = nullptr);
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

    // The buffer outlives the player that reads it.
    QBuffer buffer_;
    QMediaDevices devices_;
    QAudioOutput output_;
    QMediaPlayer player_;
    bool settled_ = false;
};

} // namespace quillery
