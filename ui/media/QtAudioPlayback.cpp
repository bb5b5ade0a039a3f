#include "ui/media/QtAudioPlayback.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace quillery {

namespace {

// When a playback that has seen no audio output looks again, first and at the longest: after a
// failed connection Qt's list stays empty until it has connected anew, and not every version
// announces the change. Ever less often, as there may be none for good.
constexpr std::chrono::milliseconds kOutputRecheck{2'000};
constexpr std::chrono::milliseconds kOutputRecheckAtMost{64'000};

// How long the end of the program waits for the audio thread to end.
constexpr std::chrono::seconds kStopBound{2};

QThread* audioThreadRunning = nullptr;
// Left to end with the process, held here so that it is not taken for a leak.
QThread* audioThreadLeft = nullptr;

void endNow(int status, void*)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

// With the application. A thread that a sound server holds, which it may do for as long as the
// server stays stopped, is left to end with the process: a closed window's program does not wait
// for it. Nor do the libraries' own clean-ups, which would: Qt's device list is made under a lock
// that the thread holds while the server keeps it waiting, so the process ends as soon as main has
// returned, before them.
void stopAudioThread()
{
    QThread* thread = std::exchange(audioThreadRunning, nullptr);
    thread->quit();
    if (thread->wait(QDeadlineTimer(kStopBound))) {
        delete thread;
        return;
    }
    audioThreadLeft = thread;
    // Run before every handler registered earlier, which the libraries' are.
    on_exit(endNow, nullptr);
}

// The thread of every playback's media objects, started with the first.
QThread* audioThread()
{
    if (!audioThreadRunning) {
        audioThreadRunning = new QThread;
        audioThreadRunning->setObjectName(QStringLiteral("quillery audio"));
        audioThreadRunning->start();
        qAddPostRoutine(stopAudioThread);
    }
    return audioThreadRunning;
}

double inSeconds(qint64 ms) { return double(ms) / 1000.0; }

} // namespace

// The media objects of one playback, made on the audio thread at its first load; everything but
// cancel() runs there. Each command comes with its number, and every report gives the number of
// the last command carried out.
class QtAudioPlayback::Media final : public QObject {
    Q_OBJECT

public:
    Media();
    ~Media() override;

    // The playback has gone: what is left of the setting up is not done.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

    void load(quint64 load, quint64 command, const QByteArray& bytes);
    void play(quint64 command);
    void pause(quint64 command);
    void seek(quint64 command, qint64 positionMs);

signals:
    void loaded(quint64 load, qint64 durationMs);
    void failed(quint64 load, const QString& description);
    void changed(quint64 handled, bool playing, qint64 positionMs, qint64 durationMs);
    void audioOutputKnown(bool any);

private:
    bool makeMediaObjects();
    void statusChanged(QMediaPlayer::MediaStatus status);
    void fail(const QString& description);
    void report();
    [[nodiscard]] qint64 lengthMs() const;
    void followAudioOutputs();

    std::atomic<bool> cancelled_{false};
    quint64 handled_ = 0;
    quint64 load_ = 0;
    bool settled_ = true;
    // The furthest the sound has played to since it loaded.
    qint64 reachedMs_ = 0;
    std::optional<bool> audioOutput_;
    QTimer outputRecheck_{this};
    std::chrono::milliseconds recheckAfter_ = kOutputRecheck;
    // The sound in a file in memory, which the player reads by its path: every backend plays a
    // file, while a stream handed over as a device never loads under GStreamer. It outlives the
    // player that reads it.
    QFile sound_{this};
    std::unique_ptr<QMediaDevices> devices_;
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

QtAudioPlayback::Media::Media()
{
    outputRecheck_.setSingleShot(true);
    connect(&outputRecheck_, &QTimer::timeout, this, &Media::followAudioOutputs);
}

QtAudioPlayback::Media::~Media()
{
    if (player_) {
        player_->stop();
        player_->setSource(QUrl());
    }
}

bool QtAudioPlayback::Media::makeMediaObjects()
{
    // Each step may wait for the sound server as long as it takes to answer, the first in the
    // process for its device list, the others for the framework's and the sink's connections.
    if (cancelled_.load(std::memory_order_relaxed))
        return false;
    devices_ = std::make_unique<QMediaDevices>();
    if (cancelled_.load(std::memory_order_relaxed))
        return false;
    output_ = std::make_unique<QAudioOutput>();
    auto player = std::make_unique<QMediaPlayer>();
    player->setAudioOutput(output_.get());
    if (cancelled_.load(std::memory_order_relaxed))
        return false;
    player_ = std::move(player);
    connect(devices_.get(), &QMediaDevices::audioOutputsChanged, this, &Media::followAudioOutputs);
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, &Media::statusChanged);
    connect(player_.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& description) { fail(description); });
    connect(player_.get(), &QMediaPlayer::playbackStateChanged, this, &Media::report);
    connect(player_.get(), &QMediaPlayer::positionChanged, this, &Media::report);
    connect(player_.get(), &QMediaPlayer::durationChanged, this, &Media::report);
    followAudioOutputs();
    return true;
}

void QtAudioPlayback::Media::load(quint64 load, quint64 command, const QByteArray& bytes)
{
    handled_ = command;
    load_ = load;
    settled_ = false;
    if (!player_ && !makeMediaObjects())
        return;
    player_->setSource(QUrl());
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
    // Only now: the old sound's last reports come while its source is taken away.
    reachedMs_ = 0;
    player_->setSource(QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(sound_.handle())));
    report();
}

void QtAudioPlayback::Media::play(quint64 command)
{
    handled_ = command;
    if (player_)
        player_->play();
    report();
}

void QtAudioPlayback::Media::pause(quint64 command)
{
    handled_ = command;
    if (player_)
        player_->pause();
    report();
}

void QtAudioPlayback::Media::seek(quint64 command, qint64 positionMs)
{
    handled_ = command;
    if (player_)
        player_->setPosition(positionMs);
    report();
}

void QtAudioPlayback::Media::statusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia) {
        fail(player_->errorString().isEmpty() ? tr("its format is not known") : player_->errorString());
        return;
    }
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !settled_) {
        settled_ = true;
        emit loaded(load_, lengthMs());
    }
}

void QtAudioPlayback::Media::fail(const QString& description)
{
    if (!std::exchange(settled_, true))
        emit failed(load_, description);
}

void QtAudioPlayback::Media::report()
{
    if (!player_)
        return;
    const qint64 positionMs = player_->position();
    reachedMs_ = std::max(reachedMs_, positionMs);
    emit changed(handled_, player_->playbackState() == QMediaPlayer::PlayingState, positionMs, lengthMs());
}

qint64 QtAudioPlayback::Media::lengthMs() const
{
    // A sound may tell a length shorter than it plays for: that of an MP3 of varying bit rate
    // without a header giving it is guessed from its first frames, and stays the guess at its end.
    // Where it has played to is in it.
    return std::max(player_->duration(), reachedMs_);
}

void QtAudioPlayback::Media::followAudioOutputs()
{
    output_->setDevice(QMediaDevices::defaultAudioOutput());
    const bool any = !QMediaDevices::audioOutputs().isEmpty();
    if (audioOutput_ != any) {
        audioOutput_ = any;
        emit audioOutputKnown(any);
    }
    if (any) {
        outputRecheck_.stop();
        recheckAfter_ = kOutputRecheck;
    } else if (!outputRecheck_.isActive()) {
        outputRecheck_.start(recheckAfter_);
        recheckAfter_ = std::min(recheckAfter_ * 2, kOutputRecheckAtMost);
    }
}

QtAudioPlayback::QtAudioPlayback(QObject* parent, std::chrono::milliseconds loadBound)
    : AudioPlayback(parent), media_(new Media)
{
    loadBound_.setSingleShot(true);
    loadBound_.setInterval(loadBound);
    // The sound is read from memory: what keeps it is the audio output, waiting for the sound server.
    connect(&loadBound_, &QTimer::timeout, this, [this] { fail(tr("the sound server did not answer in time")); });
    connect(media_, &Media::loaded, this, [this](quint64 load, qint64 durationMs) {
        if (load != loads_ || std::exchange(settled_, true))
            return;
        loadBound_.stop();
        duration_ = inSeconds(durationMs);
        emit loaded();
    });
    connect(media_, &Media::failed, this, [this](quint64 load, const QString& description) {
        if (load == loads_)
            fail(description);
    });
    connect(media_, &Media::changed, this, [this](quint64 handled, bool playing, qint64 positionMs, qint64 durationMs) {
        // What a command not yet carried out asks for stands until it has been.
        if (handled != sent_)
            return;
        playing_ = playing;
        position_ = inSeconds(positionMs);
        duration_ = inSeconds(durationMs);
    });
    connect(media_, &Media::audioOutputKnown, this, [this](bool any) {
        audioOutput_ = any;
        emit audioOutputChanged();
    });
    media_->moveToThread(audioThread());
}

QtAudioPlayback::~QtAudioPlayback()
{
    media_->cancel();
    media_->deleteLater();
}

template <class Command>
void QtAudioPlayback::send(Command command)
{
    QMetaObject::invokeMethod(
        media_, [media = media_, number = ++sent_, command = std::move(command)] { command(*media, number); },
        Qt::QueuedConnection);
}

void QtAudioPlayback::load(const QByteArray& bytes)
{
    settled_ = false;
    playing_ = false;
    duration_ = 0;
    position_ = 0;
    loadBound_.start();
    send([load = ++loads_, bytes](Media& media, quint64 number) { media.load(load, number, bytes); });
}

void QtAudioPlayback::fail(const QString& description)
{
    if (std::exchange(settled_, true))
        return;
    loadBound_.stop();
    emit failed(description);
}

void QtAudioPlayback::play()
{
    playing_ = true;
    send([](Media& media, quint64 number) { media.play(number); });
}

void QtAudioPlayback::pause()
{
    playing_ = false;
    send([](Media& media, quint64 number) { media.pause(number); });
}

bool QtAudioPlayback::isPlaying() const { return playing_; }

double QtAudioPlayback::duration() const { return duration_; }

double QtAudioPlayback::position() const { return position_; }

std::optional<bool> QtAudioPlayback::hasAudioOutput() const { return audioOutput_; }

void QtAudioPlayback::setPosition(double seconds)
{
    // NaN compares false both ways, so it ends at the start.
    const double clamped = seconds > 0 ? std::min(seconds, duration_) : 0.0;
    position_ = clamped;
    send([positionMs = qint64(std::llround(clamped * 1000.0))](Media& media, quint64 number) {
        media.seek(number, positionMs);
    });
}

} // namespace quillery

#include "QtAudioPlayback.moc"
