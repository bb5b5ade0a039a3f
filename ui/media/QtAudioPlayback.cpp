#include "ui/media/QtAudioPlayback.h"

#include <QAudioDevice>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

namespace quillery {

QtAudioPlayback::QtAudioPlayback(QObject* parent, std::chrono::milliseconds loadBound) : AudioPlayback(parent)
{
    player_.setAudioOutput(&output_);
    loadBound_.setSingleShot(true);
    loadBound_.setInterval(loadBound);
    connect(&loadBound_, &QTimer::timeout, this, [this] { fail(tr("it did not load in time")); });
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
    player_.setSource(QUrl());
}

void QtAudioPlayback::load(const QByteArray& bytes)
{
    settled_ = false;
    player_.setSource(QUrl());
    sound_.close();
    // An anonymous file: nothing on disk, gone with its last descriptor.
    const int file = memfd_create("quillery-speech", MFD_CLOEXEC);
    if (file < 0) {
        fail(qt_error_string(errno));
        return;
    }
    if (!sound_.open(file, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(file);
        fail(sound_.errorString());
        return;
    }
    if (sound_.write(bytes) != bytes.size()) {
        fail(sound_.errorString());
        sound_.close();
        return;
    }
    loadBound_.start();
    player_.setSource(QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(sound_.handle())));
}

void QtAudioPlayback::statusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia) {
        fail(player_.errorString().isEmpty() ? tr("its format is not known") : player_.errorString());
        return;
    }
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !settled_) {
        settled_ = true;
        loadBound_.stop();
        emit loaded();
    }
}

void QtAudioPlayback::fail(const QString& description)
{
    if (std::exchange(settled_, true))
        return;
    loadBound_.stop();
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
