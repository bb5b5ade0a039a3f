#include "ui/media/QtAudioPlayback.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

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

TEST(QtAudioPlayback, ReadsTheDurationOfAShortWav)
{
    QtAudioPlayback playback;
    QSignalSpy loaded(&playback, &AudioPlayback::loaded);
    QSignalSpy failed(&playback, &AudioPlayback::failed);
    playback.load(shortWav());
    for (int waited = 0; loaded.isEmpty() && failed.isEmpty() && waited < 3000; waited += 50)
        QTest::qWait(50);
    if (loaded.isEmpty())
        GTEST_SKIP() << "no audio backend: "
                     << (failed.isEmpty() ? std::string("no answer") : failed.first().first().toString().toStdString());
    for (int waited = 0; playback.duration() <= 0 && waited < 2000; waited += 50)
        QTest::qWait(50);
    EXPECT_NEAR(playback.duration(), 0.5, 0.05);
    playback.setPosition(-2);
    EXPECT_GE(playback.position(), 0);
}

} // namespace
} // namespace quillery
