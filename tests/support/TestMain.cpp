#include "tests/support/ActionKinds.h"

#include "base/Environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

// Every test program: the action kinds it asks for installed, and a pinned environment (en_US,
// UTC, 2026-01-02 03:04:05 UTC, a seeded random source), so results do not depend on the machine.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    quillery::test::installActionKinds();
    quillery::Environment::install(
        quillery::Environment::pinned(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()), 42));
    return RUN_ALL_TESTS();
}
