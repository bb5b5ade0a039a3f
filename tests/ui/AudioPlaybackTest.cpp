#include "UiTestSupport.h"

#include "base/FileDescriptor.h"
#include "tests/support/TestActions.h"
#include "ui/media/AudioPlayerUIView.h"
#include "ui/media/QtAudioPlayback.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Six seconds of silence as MP3 (MPEG-1 Layer III, 44.1 kHz, mono) that tells a length short of
// it: no header gives the length, and its first frames have a higher bit rate than the rest, so a
// player guesses it from those. Each frame is its header, side information of zeros (nothing coded:
// silence) and padding, 1152 samples long.
QByteArray silentMp3LongerThanItTells()
{
    const auto frames = [](int count, int kbps, quint8 bitrateIndex) {
        const int size = 144'000 * kbps / 44'100;
        QByteArray frame(size, '\0');
        // Sync, MPEG-1, Layer III, no CRC; the bit rate, 44.1 kHz, no padding; mono, original.
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(bitrateIndex << 4);
        frame[3] = char(0xC4);
        return frame.repeated(count);
    };
    return frames(20, 320, 14) + frames(212, 32, 1);
}
constexpr int kSilentMp3Ms = 232 * 1152 * 1000 / 44'100;

// Every sound server client of this program connects at one path, named before the first thread
// starts: the clients read the variable on their own threads whenever they connect, so no test may
// change it. Each test's server takes the path while it lives.
class SoundServerSocket {
public:
    SoundServerSocket() { qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(path())); }
    [[nodiscard]] QString path() const { return folder_.filePath(QStringLiteral("native")); }

private:
    QTemporaryDir folder_;
};

const SoundServerSocket soundServerSocket;

// A sound server of the test's own, with one null sink as its output: the real audio stack then
// has somewhere to play, the same on every machine, and nothing is heard. PulseAudio, where it is
// installed (scripts/setup installs it).
class NullSinkServer {
public:
    NullSinkServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            problem_ = "PulseAudio is not installed";
            return;
        }
        const QString socket = soundServerSocket.path();
        QFile::remove(socket);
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
        if (!QFileInfo::exists(socket))
            problem_ = "PulseAudio did not start: " + server_.readAll().toStdString();
    }

    ~NullSinkServer()
    {
        server_.terminate();
        if (!server_.waitForFinished(5'000))
            server_.kill();
        server_.waitForFinished();
    }

    // Ends it at once, as a crash does: its clients learn it only from their connections.
    void kill()
    {
        server_.kill();
        server_.waitForFinished();
    }

    // Why there is none, if there is none.
    [[nodiscard]] const std::string& problem() const { return problem_; }
    [[nodiscard]] qint64 processId() const { return server_.processId(); }

private:
    QTemporaryDir folder_;
    QProcess server_;
    std::string problem_;
};

// A sound server that takes every connection and never says a word, as a stopped one does: the
// kernel still accepts for it. It goes, closing them, with the test or at the latest once
// `silentFor` has passed, which frees a client that would wait until its connection gives up.
class SilentSoundServer {
public:
    explicit SilentSoundServer(std::chrono::milliseconds silentFor)
    {
        const QByteArray path = QFile::encodeName(soundServerSocket.path());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(path.begin(), path.end(), address.sun_path);
        int ends[2];
        ::unlink(path.constData());
        if (!listener_ || ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(listener_.get(), 64) != 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
            problem_ = qt_error_string(errno).toStdString();
            return;
        }
        stopRead_ = FileDescriptor(ends[0]);
        stopWrite_ = FileDescriptor(ends[1]);
        thread_ = std::thread([this, until = std::chrono::steady_clock::now() + silentFor] { serve(until); });
    }

    ~SilentSoundServer()
    {
        if (thread_.joinable()) {
            (void)!::write(stopWrite_.get(), "", 1);
            thread_.join();
        }
        ::unlink(QFile::encodeName(soundServerSocket.path()).constData());
    }

    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

    [[nodiscard]] const std::string& problem() const { return problem_; }
    [[nodiscard]] int connections() const { return accepted_; }
    [[nodiscard]] bool gone() const { return gone_; }

private:
    void serve(std::chrono::steady_clock::time_point until)
    {
        std::vector<FileDescriptor> held;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ends[] = {{listener_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
            if (left.count() <= 0 || ::poll(ends, 2, int(left.count())) <= 0 || ends[1].revents != 0)
                break;
            if (FileDescriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)); connection) {
                held.push_back(std::move(connection));
                ++accepted_;
            }
        }
        // Told before the clients see their connections end.
        gone_ = true;
        held.clear();
        listener_.close();
    }

    FileDescriptor listener_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    FileDescriptor stopRead_;
    FileDescriptor stopWrite_;
    std::atomic<int> accepted_{0};
    std::atomic<bool> gone_{false};
    std::string problem_;
    std::thread thread_;
};

// The media framework starts with the first playback of the process, and on a fresh machine its
// first scan of the plugins can take half a minute when the machine is busy: a playback without a
// bound to speak of waits for that, so that the tests' own waits measure their playbacks alone.
void startMediaFramework()
{
    constexpr std::chrono::minutes kAsLongAsItTakes{5};
    QtAudioPlayback first(nullptr, kAsLongAsItTakes);
    QSignalSpy loaded(&first, &AudioPlayback::loaded);
    QSignalSpy failed(&first, &AudioPlayback::failed);
    first.load(shortWav());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); },
                                int(std::chrono::milliseconds(kAsLongAsItTakes).count())));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
}

TEST(QtAudioPlayback, ReadsTheDurationOfAShortWav)
{
    const NullSinkServer server;
    if (!server.problem().empty())
        GTEST_SKIP() << "no audio output: " << server.problem();
    ASSERT_NO_FATAL_FAILURE(startMediaFramework());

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

// A sound that has neither loaded nor failed within the bound has failed, naming the sound server
// the audio output waits for, and stays so.
TEST(QtAudioPlayback, AudioNotLoadedWithinTheBoundFails)
{
    QtAudioPlayback playback(nullptr, std::chrono::milliseconds(0));
    QSignalSpy loaded(&playback, &AudioPlayback::loaded);
    QSignalSpy failed(&playback, &AudioPlayback::failed);
    playback.load(shortWav());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 5'000));
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("the sound server did not answer in time"));
    QTest::qWait(300);
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(failed.size(), 1);
}

// The test below in the process it starts, whose end it checks: the sound server stops before the
// first playback of the process connects, which then waits for it, and goes. The server is left
// stopped, as it would be when the window closes; the test below ends it.
void leavePlaybackWaitingForStoppedServer()
{
    // Never ended here: it outlives the test, held.
    static const auto* server = new NullSinkServer;
    ASSERT_EQ(server->problem(), "");
    std::printf("sound server process %lld\n", static_cast<long long>(server->processId()));
    std::fflush(stdout);
    ASSERT_EQ(::kill(pid_t(server->processId()), SIGSTOP), 0);
    QtAudioPlayback playback(nullptr, std::chrono::seconds(1));
    QSignalSpy failed(&playback, &AudioPlayback::failed);
    playback.load(shortWav());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 10'000));
}

// A program whose playback waits for a sound server that has stopped answering ends all the same,
// as a closed window's does, which would otherwise hold its settings folder until the server's
// client gives up waiting, half a minute later for each of its waits.
TEST(QtAudioPlaybackEnd, TheProgramEndsThoughAStoppedServerHoldsAPlayback)
{
    constexpr const char* kInTheProgram = "QUILLERY_TEST_PROGRAM_WHOSE_END_IS_CHECKED";
    if (qEnvironmentVariableIsSet(kInTheProgram)) {
        leavePlaybackWaitingForStoppedServer();
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        GTEST_SKIP() << "no audio output: PulseAudio is not installed";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kInTheProgram), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=QtAudioPlaybackEnd.TheProgramEndsThoughAStoppedServerHoldsAPlayback")});
    // Its test, for as long as it takes; then its end, which must not wait for the client to give up.
    QByteArray output;
    const QDeadlineTimer tested(std::chrono::minutes(5));
    while (!output.contains("[  PASSED  ]") && !output.contains("[  FAILED  ]") && program.state() != QProcess::NotRunning
           && !tested.hasExpired()) {
        program.waitForReadyRead(100);
        output += program.readAll();
    }
    const bool ended = program.waitForFinished(20'000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    output += program.readAll();
    const QRegularExpressionMatch server =
        QRegularExpression(QStringLiteral("sound server process (\\d+)")).match(QString::fromLatin1(output));
    if (server.hasMatch())
        ::kill(pid_t(server.captured(1).toLongLong()), SIGKILL);
    ASSERT_TRUE(server.hasMatch()) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_TRUE(ended) << "it waited for the stopped sound server";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// The player of a view in sight, with the real audio stack.
class SpeechPlayer : public test::UiTest {
protected:
    void speak(const QByteArray& sound)
    {
        activate(test::sequenceOf(QStringLiteral("Speak"), {std::make_shared<test::SpeechAction>(sound)}));
        finishRuns();
        view.show();
    }

    // A run's speech plays from the start to its end, which is about `lengthMs` in.
    void playsToTheEnd(int lengthMs)
    {
        auto* play = test::child<QAbstractButton>(&view, "playPause");
        auto* error = test::child<QLabel>(&view, "audioError");
        auto* position = test::child<QSlider>(&view, "audioPosition");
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
            lengthMs + 5'000));
        EXPECT_NEAR(position->maximum(), lengthMs, 50);
        EXPECT_LT(earliest, lengthMs * 4 / 5) << "it started from the beginning";
        EXPECT_GE(position->value(), lengthMs * 4 / 5) << "it played to the end";
    }

    // Of the playbacks made from now on.
    std::chrono::milliseconds loadBound = QtAudioPlayback::kLoadBound;
    AudioPlayerUIView view{manager.runs(), manager.screenContext().services,
                           [this] { return std::make_unique<QtAudioPlayback>(nullptr, loadBound); }};
};

// Each run's speech is heard, the same sound again too: once the first has played to its end, a
// second run's playback loads the same bytes and plays them from the start to the end.
TEST_F(SpeechPlayer, PlaysEveryRunsSpeechTheSameSoundAgainToo)
{
    const NullSinkServer server;
    if (!server.problem().empty())
        GTEST_SKIP() << "no audio output: " << server.problem();
    ASSERT_NO_FATAL_FAILURE(startMediaFramework());

    speak(shortWav());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(playsToTheEnd(500));
    }
}

// A sound server that ends and starts again at the same place, as a respawned one does, plays the
// next run's speech, which the window need not be restarted for: no player of the old server's
// keeps the connection that ended with it.
TEST_F(SpeechPlayer, PlaysAgainOnceTheSoundServerIsBack)
{
    auto server = std::make_unique<NullSinkServer>();
    if (!server->problem().empty())
        GTEST_SKIP() << "no audio output: " << server->problem();
    ASSERT_NO_FATAL_FAILURE(startMediaFramework());

    speak(shortWav());
    ASSERT_NO_FATAL_FAILURE(playsToTheEnd(500));
    server->kill();
    server = std::make_unique<NullSinkServer>();
    ASSERT_EQ(server->problem(), "");
    ASSERT_NO_FATAL_FAILURE(playsToTheEnd(500));
}

// A sound that tells a length short of it shows, at its end, the time it played for as its length,
// and at no time a time played past the length shown.
TEST_F(SpeechPlayer, TheTimePlayedNeverPassesTheLengthShown)
{
    const NullSinkServer server;
    if (!server.problem().empty())
        GTEST_SKIP() << "no audio output: " << server.problem();
    ASSERT_NO_FATAL_FAILURE(startMediaFramework());

    speak(silentMp3LongerThanItTells());
    auto* play = test::child<QAbstractButton>(&view, "playPause");
    auto* error = test::child<QLabel>(&view, "audioError");
    auto* elapsed = test::child<QLabel>(&view, "elapsedTime");
    auto* total = test::child<QLabel>(&view, "totalTime");
    auto* position = test::child<QSlider>(&view, "audioPosition");
    manager.runs().runNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->toolTip() == QStringLiteral("pause") || error->isVisible(); },
                                int(QtAudioPlayback::kLoadBound.count()) + 5'000));
    ASSERT_FALSE(error->isVisible()) << error->text().toStdString();
    ASSERT_LT(position->maximum(), kSilentMp3Ms - 500) << "the sound tells its whole length: it shows nothing";

    std::vector<std::string> passed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // "MM:SS" of one width sorts as the time it reads.
            if (elapsed->text() > total->text() || position->value() > position->maximum())
                passed.push_back((elapsed->text() + " / " + total->text()).toStdString());
            return play->toolTip() == QStringLiteral("play");
        },
        kSilentMp3Ms + 5'000));
    EXPECT_EQ(passed, std::vector<std::string>{});
    EXPECT_EQ(elapsed->text().toStdString(), "00:06");
    EXPECT_EQ(total->text().toStdString(), "00:06");
    EXPECT_EQ(position->value(), position->maximum());
    EXPECT_NEAR(position->maximum(), kSilentMp3Ms, 100);
}

// A sound server that takes the player's connections and never answers, as a stopped one does,
// holds up nothing of the window: an event posted after the speech result runs while the player
// waits, and within the bound the player says that the sound server did not answer, with no word of
// a missing audio output, which nobody has told it.
TEST_F(SpeechPlayer, ASilentSoundServerHoldsUpNothingAndIsNamed)
{
    const SilentSoundServer server(std::chrono::seconds(20));
    ASSERT_EQ(server.problem(), "");
    static constexpr std::chrono::milliseconds kBound{3'000};
    loadBound = kBound;
    speak(shortWav());
    auto* play = test::child<QAbstractButton>(&view, "playPause");
    auto* error = test::child<QLabel>(&view, "audioError");
    auto* noOutput = test::child<QLabel>(&view, "noAudioOutput");

    manager.runs().runNow();
    // The run's result, its speech with it, is on its way to this thread ahead of the event.
    manager.runs().waitForRunWorkers();
    struct {
        bool ran = false;
        bool afterTheSpeech = false;
        bool serverSilent = false;
        bool playerWaiting = false;
    } event;
    QMetaObject::invokeMethod(
        &view,
        [&] {
            event.ran = true;
            event.afterTheSpeech = manager.runs().audioData() == shortWav();
            event.serverSilent = !server.gone();
            event.playerWaiting = error->isHidden() && play->toolTip() == QStringLiteral("play");
        },
        Qt::QueuedConnection);
    const bool told = QTest::qWaitFor([&] { return error->isVisible(); }, int(kBound.count()) + 5'000);
    ASSERT_GT(server.connections(), 0) << "the player never reached the sound server";
    ASSERT_TRUE(event.ran);
    EXPECT_TRUE(event.afterTheSpeech);
    EXPECT_TRUE(event.serverSilent) << "the window waited for the sound server";
    EXPECT_TRUE(event.playerWaiting);
    EXPECT_TRUE(told) << "nothing said within the bound";
    EXPECT_EQ(error->text(), QStringLiteral("The audio cannot be played: the sound server did not answer in time"));
    EXPECT_FALSE(noOutput->isVisible());
}

} // namespace
} // namespace quillery
