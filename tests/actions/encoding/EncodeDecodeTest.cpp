/*
 * Tests base64 and URL encoding and decoding, both over the whole text and line by line.
 * converted() builds an action from a coding, a direction and the line-by-line switch, then runs
 * it with test::transformed. A decode that fails yields the fixed marker text kNotValid. Case rows
 * are shared by the whole-text and line-by-line tables, and a null `expected` stands for that
 * marker.
 */
#include "tests/support/TestActions.h"

#include "actions/encoding/TextActionEncodeDecode.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

using namespace quillery;
using test::transformed;

namespace {

using Coding = EncodeDecodeType;
using Way = EncodeORDecode;

using quillery::test::u16;

// The option fields are filled by position: coding, direction, then whether each line is coded on
// its own.
QString converted(Coding coding, Way way, bool separatedLines, const QString& input)
{
    TextActionEncodeDecode action;
    action.setOptions({coding, way, separatedLines});
    return transformed(action, input);
}

// The exact text a failed decode produces, blanks on both sides included.
const QString kNotValid = QStringLiteral(" -- Not Valid -- ");

struct Case {
    Coding coding;
    Way way;
    const char16_t* input;
    const char16_t* expected; // nullptr: " -- Not Valid -- "
};

} // namespace

// Whole-text mode, with the line switch off, so a line break is data. For example, "a\nb" encodes
// as one base64 string, and "YWJj\n" fails to decode.
TEST(EncodeDecode, WholeText)
{
    // Encoding fails differently from decoding: a lone surrogate gives an empty result, not the
    // marker. URL encoding keeps non-ASCII letters, digits and marks, but percent-encodes the
    // emoji and the no-break space as their UTF-8 bytes. "+" is encoded on the way out, yet "a+b"
    // decodes as it stands rather than to a blank.
    const Case cases[] = {
        {Coding::base64, Way::encode, u"abc", u"YWJj"},
        {Coding::base64, Way::encode, u"é", u"w6k="},
        {Coding::base64, Way::encode, u"ab", u"YWI="},
        {Coding::base64, Way::encode, u"a\nb", u"YQpi"},
        {Coding::base64, Way::encode, u"\u20AC\U0001F600\u00FF", u"4oKs8J+YgMO/"},
        {Coding::base64, Way::encode, u"", u""},
        {Coding::base64, Way::encode, u"a\xD800", u""}, // a lone surrogate has no UTF-8 form
        {Coding::base64, Way::decode, u"YWJj", u"abc"},
        {Coding::base64, Way::decode, u"4oKs8J+YgMO/", u"\u20AC\U0001F600\u00FF"},
        {Coding::base64, Way::decode, u"77u/YQ==", u"\uFEFFa"}, // a byte-order mark is text here
        {Coding::base64, Way::decode, u"", u""},
        {Coding::base64, Way::decode, u"YWJ", nullptr},       // missing padding
        {Coding::base64, Way::decode, u"YW Jj", nullptr},     // a blank
        {Coding::base64, Way::decode, u"YWJj\n", nullptr},    // a line break
        {Coding::base64, Way::decode, u"YQ==YQ==", nullptr},  // "=" inside
        {Coding::base64, Way::decode, u"Y===", nullptr},
        {Coding::base64, Way::decode, u"YQ-_", nullptr},      // the URL alphabet
        {Coding::base64, Way::decode, u"/w==", nullptr},      // not UTF-8
        {Coding::base64, Way::decode, u"7aCA", nullptr},      // an encoded surrogate
        {Coding::base64, Way::decode, u"YW\u0100j", nullptr}, // beyond ASCII
        {Coding::url, Way::encode, u"a b&c", u"a%20b%26c"},
        {Coding::url, Way::encode, u"x/y?z=1", u"x/y?z%3D1"},
        {Coding::url, Way::encode, u"café", u"café"},
        {Coding::url, Way::encode, u"100%", u"100%25"},
        {Coding::url, Way::encode, u"-._~+\n", u"-._~%2B%0A"},
        {Coding::url, Way::encode, u"\u0663\u0301\u4E2D\U0001F600", u"\u0663\u0301\u4E2D%F0%9F%98%80"},
        {Coding::url, Way::encode, u"\u00A0", u"%C2%A0"},
        {Coding::url, Way::encode, u"ok\xDC00", u""},
        {Coding::url, Way::decode, u"a%20b", u"a b"},
        {Coding::url, Way::decode, u"a+b", u"a+b"},
        {Coding::url, Way::decode, u"%c3%A9t%C3%A9", u"été"},
        {Coding::url, Way::decode, u"%F0%9F%98%80!", u"\U0001F600!"},
        {Coding::url, Way::decode, u"plain", u"plain"},
        {Coding::url, Way::decode, u"100%", nullptr},
        {Coding::url, Way::decode, u"%zz", nullptr},
        {Coding::url, Way::decode, u"%4", nullptr},
        {Coding::url, Way::decode, u"%C3", nullptr},   // a sequence cut short
        {Coding::url, Way::decode, u"%C3é", nullptr},  // continued by a character, not a byte
        {Coding::url, Way::decode, u"%C0%AF", nullptr}, // overlong
        {Coding::url, Way::decode, u"%FF", nullptr},
        {Coding::url, Way::decode, u"", u""},
    };
    for (const Case& c : cases) {
        // A null expectation is turned into kNotValid here, so the table never has to spell out
        // the marker.
        EXPECT_EQ(converted(c.coding, c.way, false, u16(c.input)), c.expected ? u16(c.expected) : kNotValid)
            << int(c.coding) << int(c.way) << " " << QString::fromUtf16(c.input).toStdString();
    }
}

TEST(EncodeDecode, DecodingGivesBackWhatWasEncoded)
{
    // Edge texts: a single NUL character, and a lone byte-order mark, which decoding must keep as
    // text rather than drop.
    const QString texts[] = {u16(u"Grüße, 世界! \U0001F600\n\t%+ 100% a/b?c=d"), QString(QChar(0)), u16(u"\uFEFF")};
    // Covers both codings, both line modes and every text: four combinations for each text.
    for (const Coding coding : {Coding::base64, Coding::url}) {
        for (const bool separatedLines : {false, true}) {
            for (const QString& text : texts) {
                const QString encoded = converted(coding, Way::encode, separatedLines, text);
                // Decoding the encoded form must reproduce the input exactly.
                EXPECT_EQ(converted(coding, Way::decode, separatedLines, encoded), text);
            }
        }
    }
}

// With the line switch on, each line is coded alone. A line that fails to decode becomes the
// marker while its neighbours still decode. Empty results at the start drop their lines, as the
// existing note says.
TEST(EncodeDecode, LineByLine)
{
    const Case cases[] = {
        {Coding::base64, Way::encode, u"a\nb", u"YQ==\nYg=="},
        // Empty results at the start leave no line behind; later ones keep theirs.
        {Coding::base64, Way::encode, u"\n\na\n\nb\n", u"YQ==\n\nYg==\n"},
        {Coding::base64, Way::decode, u"YQ==\n!!\nYg==", u"a\n -- Not Valid -- \nb"},
        {Coding::url, Way::encode, u"a b\nc&d", u"a%20b\nc%26d"},
        {Coding::url, Way::decode, u"\na%20b\n%zz", u"a b\n -- Not Valid -- "},
        {Coding::url, Way::decode, u"", u""},
    };
    // The line switch is fixed to true for this table, unlike WholeText.
    for (const Case& c : cases) {
        EXPECT_EQ(converted(c.coding, c.way, true, u16(c.input)), u16(c.expected))
            << int(c.coding) << int(c.way) << " " << QString::fromUtf16(c.input).toStdString();
    }
}
