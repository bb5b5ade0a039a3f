#pragma once

#include "ui/media/AudioPlayback.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace quillery {

class RunController;
struct AppServices;

// The player of a speech result: skip back and forward, play and pause, a position slider, the
// elapsed and total time and a share button for the audio file, on a card; above it the failure of
// the result's run (a synthesis of the whole text or of any line or match), or else why the newest
// audio cannot be played. Each time the view comes into sight it loads the run's audio and plays it
// from the start; each speech a run publishes, the same sound again too, replaces the player at once
// and plays from the start once it has loaded, and audio that cannot be loaded leaves no player,
// only why. A failed run that made no speech leaves the player empty. Out of sight, the player is
// released. The
// shown time follows the sound every tick while it plays and the window is not minimised; nothing
// ticks otherwise. Without an audio output the card says so; the audio file can still be shared.
// Main thread.
class AudioPlayerUIView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTick{100};
    static constexpr double kSkipSeconds = 5.0;
    static constexpr int kCardMaxWidth = 500;
    static inline const QString kNoAudioOutput =
        QStringLiteral("No audio output is available. The audio can still be saved or shared.");

    AudioPlayerUIView(RunController& runs, const AppServices& services, AudioPlaybackFactory makePlayback,
                      QWidget* parent = nullptr);
    ~AudioPlayerUIView() override;

    // Whole minutes and seconds, "%02d:%02d", minutes uncapped; a negative or unknown time reads
    // as 00:00.
    [[nodiscard]] static QString formatTime(double seconds);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupAudioPlayer();
    // Lets the playbacks go, and their sound with them, and clears the times shown and why the
    // last load failed.
    void releasePlayer();
    void followAudioOutput(const AudioPlayback& playback);
    void adoptLoadedPlayer();
    void updateProgress();
    // Ticks only while a sound plays in sight.
    void followPlayback();
    // The shown time of a player that is not ticking follows a seek at once.
    void seek(double seconds);
    void skip(double seconds);
    void togglePlayback();
    void share();
    // The text of a failed synthesis, else why the newest audio cannot be played.
    void showErrorText();
    void refreshControls();
    void applyIcons();

    RunController& runs_;
    const AppServices& services_;
    AudioPlaybackFactory makePlayback_;
    // The player in use, or the one still loading; never both, as they could share a connection to
    // the sound server that has ended (AudioPlayback).
    std::unique_ptr<AudioPlayback> player_;
    std::unique_ptr<AudioPlayback> loading_;
    bool isPlaying_ = false;
    double totalTime_ = 0;
    double currentTime_ = 0;
    // As the newest playback last told; kept when that playback goes.
    bool audioOutputMissing_ = false;
    // Why the newest audio could not be loaded; empty while it loads and once it has.
    QString loadError_;
    // Between a show event and a hide event, which a minimised window sends too.
    bool inSight_ = false;

    QTimer* ticks_;
    QLabel* errorText_;
    QLabel* noOutput_;
    QToolButton* backButton_;
    QToolButton* playButton_;
    QToolButton* forwardButton_;
    QSlider* slider_;
    QLabel* elapsed_;
    QToolButton* shareButton_;
    QLabel* total_;
};

} // namespace quillery
