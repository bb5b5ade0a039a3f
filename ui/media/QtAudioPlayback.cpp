#include "ui/media/QtAudioPlayback.h"

#include <QAudioDevice>

#include <algorithm>
#include <cmath>

namespace quillery {

QtAudioPlayback::QtAudioPlayback(QObject* parent) : AudioPlayback(parent)
{
    player_.setAudioOutput(&output_);
    connect(&devices_, &QMediaDevices::audioOutputsChanged, this, [this] {
        output_.setDevice(QMediaDevices::defaultAudioOutput());
        emit audioOutputChanged();
    });
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayback::statusChanged);
    connect(&player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& description) { fail(description); });
}

QtAudioPlayback::~QtAudioPlayback()
{
    player_.stop();
    player_.setSourceDevice(nullptr);
}

void QtAudioPlayback::load(const QByteArray& bytes)
{
    buffer_.close();
    buffer_.setData(bytes);
    buffer_.open(QIODevice::ReadOnly);
    settled_ = false;
    player_.setSourceDevice(&buffer_);
}

void QtAudioPlayback::statusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia) {
        fail(player_.errorString().isEmpty() ? tr("The audio cannot be read") : player_.errorString());
        return;
    }
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !settled_) {
        settled_ = true;
        emit loaded();
    }
}

void QtAudioPlayback::fail(const QString& description)
{
    if (std::exchange(settled_, true))
        return;
    emit failed(description);
}

void QtAudioPlayback::play() { player_.play(); }

void QtAudioPlayback::pause() { player_.pause(); }

bool QtAudioPlayback::isPlaying() const { return player_.playbackState() == QMediaPlayer::PlayingState; }

double QtAudioPlayback::duration() const { return double(player_.duration()) / 1000.0; }

double QtAudioPlayback::position() const { return double(player_.position()) / 1000.0; }

bool QtAudioPlayback::hasAudioOutput() const { return !QMediaDevices::audioOutputs().isEmpty(); }

void QtAudioPlayback::setPosition(double seconds)
{
    // NaN compares false both ways, so it ends at the start.
    const double end = duration();
    const double clamped = seconds > 0 ? std::min(seconds, end) : 0.0;
    player_.setPosition(qint64(std::llround(clamped * 1000.0)));
}

} // namespace quillery
