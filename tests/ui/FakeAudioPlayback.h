#pragma once

#include "ui/media/AudioPlayback.h"

#include <QPointer>

#include <algorithm>
#include <optional>
#include <vector>

namespace quillery::test {

struct FakeAudioPlaybacks;

// A playback that loads, plays and seeks only as the test says, and records what it was asked.
class FakeAudioPlayback final : public AudioPlayback {
public:
    void load(const QByteArray& bytes) override;
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    double duration() const override { return length; }
    double position() const override { return at; }
    void setPosition(double seconds) override { askedPositions.push_back(seconds); }
    std::optional<bool> hasAudioOutput() const override { return output; }

    void finishLoading(double seconds)
    {
        length = seconds;
        emit loaded();
    }
    void failLoading(const QString& description) { emit failed(description); }
    void setOutput(bool available)
    {
        output = available;
        emit audioOutputChanged();
    }

    QByteArray loadedBytes;
    // How many playbacks of its maker were alive when it was asked to load, itself included.
    int aliveAtLoad = 0;
    const FakeAudioPlaybacks* maker = nullptr;
    bool playing = false;
    double length = 0;
    double at = 0;
    std::vector<double> askedPositions;
    // None while it has not learnt whether there is one.
    std::optional<bool> output = true;
};

// Makes the fakes a view asks for and keeps an eye on each.
struct FakeAudioPlaybacks {
    AudioPlaybackFactory factory()
    {
        return [this] {
            auto playback = std::make_unique<FakeAudioPlayback>();
            playback->output = withOutput;
            playback->maker = this;
            made.emplace_back(playback.get());
            return playback;
        };
    }
    int alive() const
    {
        return int(std::count_if(made.begin(), made.end(), [](const auto& playback) { return !playback.isNull(); }));
    }

    std::vector<QPointer<FakeAudioPlayback>> made;
    // Whether the fakes made from now on have an audio output.
    std::optional<bool> withOutput = true;
};

inline void FakeAudioPlayback::load(const QByteArray& bytes)
{
    loadedBytes = bytes;
    aliveAtLoad = maker ? maker->alive() : 1;
}

} // namespace quillery::test
