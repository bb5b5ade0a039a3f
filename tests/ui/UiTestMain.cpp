#include "tests/support/ActionKinds.h"

#include "base/Environment.h"
#include "ui/components/Animations.h"
#include "ui/components/Appearance.h"
#include "ui/components/WebView.h"

#include <QApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

// The screens' tests: a QApplication on the offscreen platform with our light palette, no
// animations, the action kinds, and the pinned environment every test program uses.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUILLERY_APPEARANCE"))
        qputenv("QUILLERY_APPEARANCE", "light");
    // Chromium's sandbox needs namespaces a test machine may lack; there is no GPU offscreen.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage --no-sandbox");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    quillery::WebView::registerPreviewScheme();
    // Caches and files the screens write go to test folders, not the user's.
    QStandardPaths::setTestModeEnabled(true);

    QApplication application(argc, argv);
    quillery::test::installActionKinds();
    quillery::Environment::install(
        quillery::Environment::pinned(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()), 42));
    quillery::setAnimationsEnabled(false);
    quillery::Appearance::applyFromEnvironment();
    return RUN_ALL_TESTS();
}
