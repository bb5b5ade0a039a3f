/*
 * Checks prepareQRCodeText, which removes QR-code markers in any case, cuts text to 1,200 whole
 * characters with "..." and then whole characters to a byte budget, and gives no value for text
 * without a UTF-8 form. An emoji sequence or a letter with combining marks counts as one character
 * and is kept or dropped as a unit.
 */
#include "media/QRCodeText.h"

#include <QString>

#include <gtest/gtest.h>

using namespace quillery;

namespace {

QString times(QStringView piece, int count) { return piece.toString().repeated(count); }

} // namespace

TEST(QRCodeText, CutsToCharactersThenWholeCharactersToBytes)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 18 bytes
    const QString manyMarks = u'e' + times(u"\u0301", 3000);                               // one character, 6,001 bytes
    const QChar loneSurrogate(char16_t(0xDC00));
    struct Case {
        const char* what;
        QString input;
        std::optional<QString> expected;
    };
    // 1,200 € are 3,600 bytes, cut to 740 (2,220 bytes). 1,500 é first become 1,200 plus "...",
    // then 1,111 (2,222 bytes). The "..." is cut by bytes like any other text, which is why it is
    // gone in the fifth case.
    const Case cases[] = {
        {"1,200 characters whole", times(u"a", 1200), times(u"a", 1200)},
        {"1,201 cut with ...", times(u"a", 1201), times(u"a", 1200) + QStringLiteral("...")},
        {"1,200 three-byte characters end at 740", times(u"€", 1200), times(u"€", 740)},
        {"1,500 é end as 1,111", times(u"é", 1500), times(u"é", 1111)},
        {"the ... counts toward the bytes", times(u"é", 1110) + times(u"a", 200), times(u"é", 1110) + QStringLiteral("aa")},
        {"markers in any case removed", QStringLiteral("[<_QR-Code_>][<_qr-code_>]a[<_QR-CODE_>]b"), QStringLiteral("ab")},
        {"a marker cut short stays", QStringLiteral("x[<_QR-Code_"), QStringLiteral("x[<_QR-Code_")},
        {"a marker past the walked part", times(u"a", 3000) + QStringLiteral("[<_QR-Code_>]"), times(u"a", 1200) + QStringLiteral("...")},
        {"markers between the walked characters", times(u"[<_QR-Code_>]a", 1300), times(u"a", 1200) + QStringLiteral("...")},
        {"other markers stay", QStringLiteral("[<_QR-Code_>][<_Error_>]x"), QStringLiteral("[<_Error_>]x")},
        {"markers removed before counting", QStringLiteral("[<_QR-Code_>]") + times(u"a", 1200), times(u"a", 1200)},
        {"an emoji sequence is one character", times(u"a", 1199) + family, times(u"a", 1199) + family},
        {"and is cut whole", times(u"a", 1199) + family + u'b', times(u"a", 1199) + family + QStringLiteral("...")},
        {"a character larger than the limit goes whole", QStringLiteral("ab") + manyMarks + u'c', QStringLiteral("ab")},
        {"empty", QString(), QString()},
        {"a lone surrogate gives none", QStringLiteral("a") + loneSurrogate, std::nullopt},
        {"also one past the byte limit", times(u"€", 1000) + loneSurrogate, std::nullopt},
        {"one past the cut does not matter", times(u"a", 1201) + loneSurrogate, times(u"a", 1200) + QStringLiteral("...")},
    };
    // Validity is checked over the characters the 1,200 cut keeps: a lone surrogate past the byte
    // cut still fails, one past the character cut does not.
    for (const Case& c : cases) {
        const std::optional<QByteArray> bytes = prepareQRCodeText(c.input);
        ASSERT_EQ(bytes.has_value(), c.expected.has_value()) << c.what;
        if (!bytes)
            continue;
        EXPECT_EQ(QString::fromUtf8(*bytes), *c.expected) << c.what;
        EXPECT_LE(bytes->size(), kQRCodeTextByteLimit) << c.what;
    }
}
