/*
 * Tests the text-style action: each style maps a fixed 68-character alphabet to styled forms, and
 * the unstyle option maps styled forms back to plain ones. Each check builds an action with one
 * option through styled() and runs it with test::transformed. One test compares whole alphabets,
 * one round-trips every style through unstyle, and one checks single cases, including combining
 * marks, keycaps, characters no style maps, and empty input.
 */
#include "tests/support/TestActions.h"

#include "actions/characters/TextActionSpecialTransformations.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

using namespace quillery;
using test::transformed;

namespace {

using T = SpecialTransformationsType;

using quillery::test::u16;

// A fresh action per call, so the option set for one case never carries into the next.
QString styled(T type, const QString& text)
{
    TextActionSpecialTransformations action;
    action.setOptions({type});
    return transformed(action, text);
}

// The order is 10 digits, 26 lower-case letters, 26 upper-case letters and 6 punctuation marks, 68
// in all. The rows below and the slicing into `lowered` depend on this exact order.
const QString kPlain = QStringLiteral("1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ?!&,_.");

} // namespace

// Each style over the 68 characters it maps, in order. Upside down shows the net effect of
// replacing one character after another: "6"/"9", "b"/"q", "d"/"p", "n"/"u" and "M"/"W" collapse.
TEST(StyleText, EveryStyleAlphabet)
{
    const std::pair<T, const char16_t*> rows[] = {
        {T::circleLetters, u"①②③④⑤⑥⑦⑧⑨⓪ⓐⓑⓒⓓⓔⓕⓖⓗⓘⓙⓚⓛⓜⓝⓞⓟⓠⓡⓢⓣⓤⓥⓦⓧⓨⓩⒶⒷⒸⒹⒺⒻⒼⒽⒾⒿⓀⓁⓂⓃⓄⓅⓆⓇⓈⓉⓊⓋⓌⓍⓎⓏ?!&,_."},
        {T::circleLettersFilled, u"➊➋➌➍➎➏➐➑➒⓿🅐🅑🅒🅓🅔🅕🅖🅗🅘🅙🅚🅛🅜🅝🅞🅟🅠🅡🅢🅣🅤🅥🅦🅧🅨🅩🅐🅑🅒🅓🅔🅕🅖🅗🅘🅙🅚🅛🅜🅝🅞🅟🅠🅡🅢🅣🅤🅥🅦🅧🅨🅩?!&,_."},
        {T::squareLetters, u"1234567890🄰🄱🄲🄳🄴🄵🄶🄷🄸🄹🄺🄻🄼🄽🄾🄿🅀🅁🅂🅃🅄🅅🅆🅇🅈🅉🄰🄱🄲🄳🄴🄵🄶🄷🄸🄹🄺🄻🄼🄽🄾🄿🅀🅁🅂🅃🅄🅅🅆🅇🅈🅉?!&,_."},
        {T::squareLettersFilled, u"1234567890🅰🅱🅲🅳🅴🅵🅶🅷🅸🅹🅺🅻🅼🅽🅾🅿🆀🆁🆂🆃🆄🆅🆆🆇🆈🆉🅰🅱🅲🅳🅴🅵🅶🅷🅸🅹🅺🅻🅼🅽🅾🅿🆀🆁🆂🆃🆄🆅🆆🆇🆈🆉?!&,_."},
        {T::bold, u"𝟭𝟮𝟯𝟰𝟱𝟲𝟳𝟴𝟵𝟬𝗮𝗯𝗰𝗱𝗲𝗳𝗴𝗵𝗶𝗷𝗸𝗹𝗺𝗻𝗼𝗽𝗾𝗿𝘀𝘁𝘂𝘃𝘄𝘅𝘆𝘇𝗔𝗕𝗖𝗗𝗘𝗙𝗚𝗛𝗜𝗝𝗞𝗟𝗠𝗡𝗢𝗣𝗤𝗥𝗦𝗧𝗨𝗩𝗪𝗫𝗬𝗭?!&,_."},
        {T::italic, u"1234567890𝘢𝘣𝘤𝘥𝘦𝘧𝘨𝘩𝘪𝘫𝘬𝘭𝘮𝘯𝘰𝘱𝘲𝘳𝘴𝘵𝘶𝘷𝘸𝘹𝘺𝘻𝘈𝘉𝘊𝘋𝘌𝘍𝘎𝘏𝘐𝘑𝘒𝘓𝘔𝘕𝘖𝘗𝘘𝘙𝘚𝘛𝘜𝘝𝘞𝘟𝘠𝘡?!&,_."},
        {T::boldItalic, u"1234567890𝙖𝙗𝙘𝙙𝙚𝙛𝙜𝙝𝙞𝙟𝙠𝙡𝙢𝙣𝙤𝙥𝙦𝙧𝙨𝙩𝙪𝙫𝙬𝙭𝙮𝙯𝘼𝘽𝘾𝘿𝙀𝙁𝙂𝙃𝙄𝙅𝙆𝙇𝙈𝙉𝙊𝙋𝙌𝙍𝙎𝙏𝙐𝙑𝙒𝙓𝙔𝙕?!&,_."},
        {T::upsideDown, u"ƖᄅƐㄣϛ6ㄥ860ɐbɔdǝɟƃɥᴉɾʞlɯnodbɹsʇnʌʍxʎz∀qƆpƎℲפHIſʞ˥MNOԀQɹS┴∩ΛMX⅄Z¿¡⅋'‾˙"},
        {T::monospace, u"𝟷𝟸𝟹𝟺𝟻𝟼𝟽𝟾𝟿0𝚊𝚋𝚌𝚍𝚎𝚏𝚐𝚑𝚒𝚓𝚔𝚕𝚖𝚗𝚘𝚙𝚚𝚛𝚜𝚝𝚞𝚟𝚠𝚡𝚢𝚣𝙰𝙱𝙲𝙳𝙴𝙵𝙶𝙷𝙸𝙹𝙺𝙻𝙼𝙽𝙾𝙿𝚀𝚁𝚂𝚃𝚄𝚅𝚆𝚇𝚈𝚉?!&,_."},
        {T::cursive, u"1234567890𝒶𝒷𝒸𝒹ℯ𝒻ℊ𝒽𝒾𝒿𝓀𝓁𝓂𝓃ℴ𝓅𝓆𝓇𝓈𝓉𝓊𝓋𝓌𝓍𝓎𝓏𝒜ℬ𝒞𝒟ℰℱ𝒢ℋℐ𝒥𝒦ℒℳ𝒩𝒪𝒫𝒬ℛ𝒮𝒯𝒰𝒱𝒲𝒳𝒴𝒵?!&,_."},
        {T::gothic, u"1234567890𝔞𝔟𝔠𝔡𝔢𝔣𝔤𝔥𝔦𝔧𝔨𝔩𝔪𝔫𝔬𝔭𝔮𝔯𝔰𝔱𝔲𝔳𝔴𝔵𝔶𝔷𝔄𝔅ℭ𝔇𝔈𝔉𝔊ℌℑ𝔍𝔎𝔏𝔐𝔑𝔒𝔓𝔔ℜ𝔖𝔗𝔘𝔙𝔚𝔛𝔜ℨ?!&,_."},
        {T::fullwidth, u"１２３４５６７８９０ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ？！＆，_．"},
    };
    // displayName(type) in the failure message tells which row failed, since all rows share one
    // input.
    for (const auto& [type, expected] : rows)
        EXPECT_EQ(styled(type, kPlain), u16(expected)) << displayName(type).toStdString();
    // Unstyle applied to plain text changes nothing.
    EXPECT_EQ(styled(T::unstyle, kPlain), kPlain);
}

TEST(StyleText, UnstyleMapsEveryKnownAlphabetBack)
{
    // Letters that stand for both cases come back lower-case.
    const QString lowered = kPlain.left(36) + kPlain.mid(10, 26) + kPlain.right(6);
    // Walks every type value from 1 up to, but not including, kSpecialTransformationsTypeCount,
    // turning each integer back into the enum.
    for (int raw = 1; raw < kSpecialTransformationsTypeCount; ++raw) {
        const auto type = T(raw);
        // Upside down is skipped because its pairs collapse (both "6" and "9" end up as "6"), so
        // no mapping back can restore the input. Unstyle also leaves upside-down text as it is.
        if (type == T::upsideDown)
            continue;
        // These three styles have a single glyph for both cases, as their rows show, so going back
        // yields lower case. For example, "Ab" becomes "🄰🄱", which comes back as "ab". `lowered`
        // is the first 36 characters, then the 26 lower-case letters again, then the last 6.
        const bool oneFormPerLetter = type == T::circleLettersFilled || type == T::squareLetters
                                      || type == T::squareLettersFilled;
        EXPECT_EQ(styled(T::unstyle, styled(type, kPlain)), oneFormPerLetter ? lowered : kPlain)
            << displayName(type).toStdString();
    }
    // Serif bold, italic and bold italic, and small capitals, which no style writes.
    const char16_t* const others[] = {
        u"𝟏𝟐𝟑𝟒𝟓𝟔𝟕𝟖𝟗𝟎𝐚𝐛𝐜𝐝𝐞𝐟𝐠𝐡𝐢𝐣𝐤𝐥𝐦𝐧𝐨𝐩𝐪𝐫𝐬𝐭𝐮𝐯𝐰𝐱𝐲𝐳𝐀𝐁𝐂𝐃𝐄𝐅𝐆𝐇𝐈𝐉𝐊𝐋𝐌𝐍𝐎𝐏𝐐𝐑𝐒𝐓𝐔𝐕𝐖𝐗𝐘𝐙?!&,_.",
        u"1234567890𝑎𝑏𝑐𝑑𝑒𝑓𝑔ℎ𝑖𝑗𝑘𝑙𝑚𝑛𝑜𝑝𝑞𝑟𝑠𝑡𝑢𝑣𝑤𝑥𝑦𝑧𝐴𝐵𝐶𝐷𝐸𝐹𝐺𝐻𝐼𝐽𝐾𝐿𝑀𝑁𝑂𝑃𝑄𝑅𝑆𝑇𝑈𝑉𝑊𝑋𝑌𝑍?!&,_.",
        u"1234567890𝒂𝒃𝒄𝒅𝒆𝒇𝒈𝒉𝒊𝒋𝒌𝒍𝒎𝒏𝒐𝒑𝒒𝒓𝒔𝒕𝒖𝒗𝒘𝒙𝒚𝒛𝑨𝑩𝑪𝑫𝑬𝑭𝑮𝑯𝑰𝑱𝑲𝑳𝑴𝑵𝑶𝑷𝑸𝑹𝑺𝑻𝑼𝑽𝑾𝑿𝒀𝒁?!&,_.",
        u"1234567890ᴀʙᴄᴅᴇꜰɢʜɪᴊᴋʟᴍɴᴏᴘǫʀsᴛᴜᴠᴡxʏᴢABCDEFGHIJKLMNOPQRSTUVWXYZ?!&,_.",
    };
    // Unstyle also reads alphabets that no style produces. Small capitals come back as lower-case
    // letters, and their plain upper-case half is left untouched.
    for (const char16_t* other : others)
        EXPECT_EQ(styled(T::unstyle, u16(other)), kPlain) << QString::fromUtf16(other).toStdString();
}

TEST(StyleText, Examples)
{
    // One check: the style to apply, the text to feed it, and the text expected back.
    struct Case {
        T type;
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        {T::bold, u"Hello, World 2!", u"𝗛𝗲𝗹𝗹𝗼, 𝗪𝗼𝗿𝗹𝗱 𝟮!"},
        {T::squareLetters, u"Ab", u"🄰🄱"},
        {T::unstyle, u"🄰🄱", u"ab"},
        {T::circleLettersFilled, u"Hello 123", u"🅗🅔🅛🅛🅞 ➊➋➌"},
        {T::unstyle, u"🅗🅔🅛🅛🅞 ➊➋➌", u"hello 123"},
        {T::upsideDown, u"Hello", u"Hǝllo"},
        {T::upsideDown, u"bdpq", u"bddb"},
        {T::upsideDown, u"69", u"66"},
        {T::upsideDown, u"Hi?", u"Hᴉ¿"},
        {T::monospace, u"10", u"𝟷0"},
        {T::fullwidth, u"a_b", u"ａ_ｂ"},
        {T::unstyle, u"𝐁𝐨𝐥𝐝", u"Bold"},
        {T::unstyle, u"Hǝllo ¿ᴉH", u"Hǝllo ¿ᴉH"},
        // Only a character made of exactly one mapped code point changes: a decomposed "é", a
        // keycap and a circled digit carrying a mark pass whole.
        {T::circleLetters, u"e\u0301 1\uFE0F\u20E3 a", u"e\u0301 1\uFE0F\u20E3 ⓐ"},
        {T::unstyle, u"ⓐ\u0301ⓐ", u"ⓐ\u0301a"},
        {T::bold, u"é\t\r\nß \U0001F600", u"é\t\r\nß \U0001F600"},
        {T::gothic, u"", u""},
        {T::unstyle, u"", u""},
    };
    // Every case runs through a new action via styled(). The input is printed on failure.
    for (const Case& c : cases)
        EXPECT_EQ(styled(c.type, u16(c.input)), u16(c.expected)) << QString::fromUtf16(c.input).toStdString();
}
