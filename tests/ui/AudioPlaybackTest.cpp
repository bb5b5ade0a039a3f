#include "UiTestSupport.h"

#include "tests/support/TestActions.h"
#include "ui/media/AudioPlayerUIView.h"
#include "ui/media/QtAudioPlayback.h"

#include <QAbstractButton>
#include <QAudioDevice>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>

// This program plays through the real audio stack, whose libraries keep blocks until exit: GLib's
// allocator (its table of names grows by new blocks and keeps the old one for readers that take no
// lock), GStreamer with the plugins it loads (device providers, sinks), PulseAudio's client, also
// after a failed connection, and Qt's FFmpeg backend where that one plays. Allocation stacks are
// unwound whole, so that a suppression matches the library that allocated rather than whatever
// the first frame without a frame pointer happens to be; the program is small, so the slower
// unwinding costs little. A leak in our code still fails the test.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:g_malloc\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libpulse.so\n"
           "leak:libffmpegmediaplugin.so\n";
}

namespace quillery {
namespace {

// Half a second of silence: 8 kHz, mono, 16-bit PCM.
QByteArray shortWav()
{
    const quint32 samples = 4000;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    bytes.append(QByteArray(int(samples * 2), '\0'));
    return bytes;
}

// A sound server of the test's own, with one null sink as its output: the real audio stack then
// has somewhere to play, the same on every machine, and nothing is heard. PulseAudio, where it is
// installed (scripts/setup installs it); this process's clients reach it through PULSE_SERVER,
// which must be set before the first of them connects.
class NullSinkServer {
public:
    NullSinkServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            problem_ = "PulseAudio is not installed";
            return;
        }
        const QString socket = folder_.filePath(QStringLiteral("native"));
        // Nothing of the user's: no configuration, runtime folder, session bus or real-time requests.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
            environment.insert(QLatin1String(name), folder_.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quillery-test-bus"));
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                                QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr"),
                                QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=quillery_test"),
                                QStringLiteral("-L"),
                                QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        const QDeadlineTimer started(10'000);
        while (!QFileInfo::exists(socket) && !started.hasExpired() && !server_.waitForFinished(10)) {
        }
        if (!QFileInfo::exists(socket)) {
            problem_ = "PulseAudio did not start: " + server_.readAll().toStdString();
            return;
        }
        if (qEnvironmentVariableIsSet("PULSE_SERVER"))
            previous_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
    }

    ~NullSinkServer()
    {
        if (problem_.empty()) {
            if (previous_)
                qputenv("PULSE_SERVER", *previous_);
            else
                qunsetenv("PULSE_SERVER");
        }
        server_.terminate();
        if (!server_.waitForFinished(5'000))
            server_.kill();
        server_.waitForFinished();
    }

    // Why there is none, if there is none.
    [[nodiscard]] const std::string& problem() const { return problem_; }

private:
    QTemporaryDir folder_;
    QProcess server_;
    std::optional<QByteArray> previous_;
    std::string problem_;
};

TEST(QtAudioPlayback, ReadsTheDurationOfAShortWav)
{
    const NullSinkServer server;
    if (QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "no audio output: " << (server.problem().empty() ? "the sound server has none" : server.problem());

    QtAudioPlayback playback;
    QSignalSpy loaded(&playback, &AudioPlayback::loaded);
    QSignalSpy failed(&playback, &AudioPlayback::failed);
    playback.load(shortWav());
    // One of the two comes within the playback's own bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); },
                                int(QtAudioPlayback::kLoadBound.count()) + 5'000));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.duration() > 0; }, 2'000));
    EXPECT_NEAR(playback.duration(), 0.5, 0.05);

    playback.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return playback.position() > 0; }, 5'000)) << "it plays";
    playback.setPosition(-2);
    EXPECT_GE(playback.position(), 0);
}

// A sound that the backend has not loaded within the bound has failed, and stays so.
TEST(QtAudioPlayback, AudioNotLoadedWithinTheBoundFails)
{
    QtAudioPlayback playback(nullptr, std::chrono::milliseconds(0));
    QSignalSpy loaded(&playback, &AudioPlayback::loaded);
    QSignalSpy failed(&playback, &AudioPlayback::failed);
    playback.load(shortWav());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 5'000));
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("it did not load in time"));
    QTest::qWait(300);
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(failed.size(), 1);
}

using SpeechPlayer = test::UiTest;

// Each run's speech is heard, the same sound again too: once the first has played to its end, a
// second run's playback loads the same bytes and plays them from the start to the end.
TEST_F(SpeechPlayer, PlaysEveryRunsSpeechTheSameSoundAgainToo)
{
    const NullSinkServer server;
    if (QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "no audio output: " << (server.problem().empty() ? "the sound server has none" : server.problem());

    activate(test::sequenceOf(QStringLiteral("Speak"), {std::make_shared<test::SpeechAction>(shortWav())}));
    finishRuns();
    AudioPlayerUIView view(manager.runs(), manager.screenContext().services,
                           [] { return std::make_unique<QtAudioPlayback>(); });
    view.show();
    auto* play = test::child<QAbstractButton>(&view, "playPause");
    auto* error = test::child<QLabel>(&view, "audioError");
    auto* position = test::child<QSlider>(&view, "audioPosition");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        manager.runs().runNow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return play->toolTip() == QStringLiteral("pause") || error->isVisible(); },
                                    int(QtAudioPlayback::kLoadBound.count()) + 5'000))
            << "the speech never started";
        ASSERT_FALSE(error->isVisible()) << error->text().toStdString();
        // The time shown while it plays, from the start; then the end.
        int earliest = std::numeric_limits<int>::max();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (play->toolTip() == QStringLiteral("play"))
                    return true;
                earliest = std::min(earliest, position->value());
                return false;
            },
            5'000));
        EXPECT_NEAR(position->maximum(), 500, 50);
        EXPECT_LT(earliest, 400) << "it started from the beginning";
        EXPECT_GE(position->value(), 400) << "it played to the end";
    }
}

} // namespace
} // namespace quillery
