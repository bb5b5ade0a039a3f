#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace quillery::test {

// Runs one test of this program again on an X server of its own, whose primary selection any
// program can read: the offscreen platform has none.
inline testing::AssertionResult passesOnAnXServer(const QString& test)
{
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                           QStringLiteral("800x600x24")});
    QByteArray display;
    const QDeadlineTimer started(30'000);
    while (!display.endsWith('\n') && server.waitForReadyRead(int(started.remainingTime())))
        display += server.readAllStandardOutput();
    if (!display.endsWith('\n'))
        return testing::AssertionFailure() << "Xvfb did not start: " << server.readAllStandardError().toStdString();
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    // No session bus: the platform would connect to one (or have one started) for accessibility,
    // which is not what is tested here and keeps a connection until exit.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quillery-test-bus"));
    // No OpenGL: nothing tested there draws with it, and the system's GLX driver, which the
    // application's start loads for WebEngine, keeps memory until exit that LeakSanitizer reports.
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    const bool finished = run.waitForFinished(240'000);
    const QByteArray output = run.readAll();
    server.terminate();
    server.waitForFinished();
    if (finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
        && output.contains("[  PASSED  ] 1 test."))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << output.toStdString();
}

} // namespace quillery::test
