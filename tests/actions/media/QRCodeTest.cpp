/*
 * Checks that the QR code action takes no options and puts its fixed marker in front of the text,
 * the empty text included.
 */
#include "tests/support/TestActions.h"

#include "actions/media/TextActionQRCode.h"

#include <gtest/gtest.h>

using namespace quillery;

TEST(QRCode, PutsItsMarkerInFront)
{
    TextActionQRCode action;
    EXPECT_FALSE(action.hasOptions());
    EXPECT_EQ(test::transformed(action, QStringLiteral("hello")), QStringLiteral("[<_QR-Code_>]hello"));
    EXPECT_EQ(test::transformed(action, QString()), QStringLiteral("[<_QR-Code_>]"));
}
