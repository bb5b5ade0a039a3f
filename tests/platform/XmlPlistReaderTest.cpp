/*
 * Holds the fast XML property-list reader to the library's reading. For every document it accepts,
 * XmlPlistReader().read must give the same Value as plistValueThroughLibrary. For every other
 * document it must return nothing, so that a caller can fall back to the library. The helpers wrap
 * a body in the usual declaration, document type and plist element, or put one value under key "k"
 * of a root dictionary. Further tests cover the library's depth limit and streaming.
 * streamRootArray, called before readDictionary, names a root key whose array entries go to a
 * callback and are left out of the result. A second key can optionally be skipped inside each
 * entry.
 */
#include "platform/PlistSettingsSuite.h"
#include "platform/XmlPlistReader.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillery;

namespace {

// Puts rootBody, unchanged, as the only child of plist, after the declaration and document type
// that writers emit first.
QByteArray document(const QByteArray& rootBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + rootBody + "\n</plist>\n";
}

// Places one value under key "k" of a root dictionary, the position where most cases below test a
// value.
QByteArray inDictionary(const QByteArray& value)
{
    return document("<dict>\n\t<key>k</key>\n\t" + value + "\n</dict>");
}

TEST(XmlPlistReader, ReadsWhatTheLibraryReads)
{
    // Every case must be accepted by both paths and give equal values, including lenient spellings
    // such as integer -0, real +2.5, the empty key and a document with no declaration.
    const QByteArray cases[] = {
        // Texts: entities, character references, whitespace and line breaks kept, unicode, bytes
        // that are not UTF-8 (replaced alike on both paths), control characters.
        inDictionary("<string>a&amp;b&lt;c&gt;d&quot;e&apos;f</string>"),
        inDictionary("<string>&#65;&#x42;&#xe9;&#233;&#x1F600;&#1114111;&#xFFFE;</string>"),
        inDictionary("<string>  two\r\n lines\t</string>"),
        inDictionary("<string>caf\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x80\xae</string>"),
        inDictionary("<string>\xff\xfe \xc3 \xed\xa0\x80</string>"),
        inDictionary("<string>\x01\x1b[0m a>b \"q\" 'a'</string>"),
        inDictionary("<string>\xef\xbf\xbd</string>"),
        inDictionary("<string></string>"),
        inDictionary("<string/>"),
        // Integers of 64 bits, negatives included.
        inDictionary("<integer>0</integer>"),
        inDictionary("<integer>-0</integer>"),
        inDictionary("<integer>42</integer>"),
        inDictionary("<integer>-1</integer>"),
        inDictionary("<integer>9223372036854775807</integer>"),
        inDictionary("<integer>-9223372036854775808</integer>"),
        // Reals as the writers spell them.
        inDictionary("<real>0.5</real>"),
        inDictionary("<real>1</real>"),
        inDictionary("<real>0.0</real>"),
        inDictionary("<real>-0</real>"),
        inDictionary("<real>-1.5e3</real>"),
        inDictionary("<real>1E+20</real>"),
        inDictionary("<real>1e-300</real>"),
        inDictionary("<real>+2.5</real>"),
        inDictionary("<real>0.10000000000000001</real>"),
        inDictionary("<real>1.7976931348623157e+308</real>"),
        inDictionary("<real>2.2250738585072014e-308</real>"),
        inDictionary("<real>4.9406564584124654e-324</real>"),
        inDictionary("<true/>"),
        inDictionary("<false/>"),
        // Containers: empty in both spellings, nested, keys with entities and unicode, the empty key.
        inDictionary("<array/>"),
        inDictionary("<array></array>"),
        inDictionary("<dict/>"),
        inDictionary("<dict>\n</dict>"),
        inDictionary("<array><array><dict><key>a</key><array><integer>1</integer><string>x</string></array></dict>"
                     "</array><dict/><true/></array>"),
        document("<dict><key>&lt;k&gt; &amp; \xc3\xa9</key><string>v</string><key></key><integer>1</integer>"
                 "<key>K</key><string>w</string></dict>"),
        document("<dict/>"),
        // Other roots, and documents without the declaration or document type.
        document("<array><string>a</string><integer>1</integer></array>"),
        document("<string>root</string>"),
        "<plist><dict><key>a</key><integer>1</integer></dict></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>",
        " \n<plist>\t<dict> <key>a</key>\r\n<false/> </dict>\n</plist>\n\n",
    };
    // A fresh reader for each case has no streamed key registered, so each read builds the whole
    // document.
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        const std::optional<Value> fast = XmlPlistReader().read(bytes);
        const std::optional<Value> library = plistValueThroughLibrary(bytes);
        // Both must accept. If only the library read a case, the equality below would not be
        // checked for it.
        ASSERT_TRUE(fast.has_value());
        ASSERT_TRUE(library.has_value());
        EXPECT_EQ(*fast, *library);
    }
}

// Documents the fast reader leaves to the library, whatever the library makes of them: forms it
// reads differently from their look (octal, clamped or partial numbers), values that only their
// element holds exactly (large integers, infinities, NaN), markup it does not take,
// malformed documents and refusals.
TEST(XmlPlistReader, LeavesEverythingElseToTheLibrary)
{
    // The fast reader must decline each of these. The test asserts nothing about whether the
    // library then accepts or refuses them.
    const QByteArray cases[] = {
        inDictionary("<integer>010</integer>"),
        inDictionary("<integer>0x10</integer>"),
        inDictionary("<integer>+1</integer>"),
        inDictionary("<integer> 5</integer>"),
        inDictionary("<integer>5abc</integer>"),
        inDictionary("<integer></integer>"),
        inDictionary("<integer>9223372036854775808</integer>"),
        inDictionary("<integer>18446744073709551615</integer>"),
        inDictionary("<integer>18446744073709551616</integer>"),
        inDictionary("<integer>-9223372036854775809</integer>"),
        inDictionary("<real>.5</real>"),
        inDictionary("<real>1.</real>"),
        inDictionary("<real>0x1p3</real>"),
        inDictionary("<real>1e400</real>"),
        inDictionary("<real>+infinity</real>"),
        inDictionary("<real>-infinity</real>"),
        inDictionary("<real>inf</real>"),
        inDictionary("<real>nan</real>"),
        inDictionary("<real>-nan</real>"),
        inDictionary("<real>NaN</real>"),
        inDictionary("<real> 2.5 </real>"),
        inDictionary("<real></real>"),
        inDictionary("<string>&#0;</string>"),
        inDictionary("<string>&#xD800;</string>"),
        inDictionary("<string>&#x110000;</string>"),
        inDictionary("<string>&#X41;</string>"),
        inDictionary("<string>&#x0000041;</string>"),
        inDictionary("<string>&#00000065;</string>"),
        inDictionary("<string>&#x0041;</string>"),
        inDictionary("<string>&#65</string>"),
        inDictionary("<string>&nbsp;</string>"),
        inDictionary("<string>a & b</string>"),
        inDictionary(QByteArray("<string>a\0b</string>", 20)),
        inDictionary("<string><![CDATA[x]]></string>"),
        inDictionary("<data>AAAA</data>"),
        inDictionary("<date>2024-01-01T00:00:00Z</date>"),
        inDictionary("<true></true>"),
        inDictionary("<key>x</key>"),
        inDictionary("<string>x</string >"),
        document("<dict><!-- note --><key>a</key><true/></dict>"),
        document("<dict><key>a</key><true/><key>a</key><false/></dict>"),
        document("<dict><key>a</key></dict>"),
        document("<dict><true/></dict>"),
        document("<dict/><dict/>"),
        document(""),
        document("<dict>text<key>a</key><true/></dict>"),
        document("<DICT/>"),
        "\xef\xbb\xbf<plist><dict/></plist>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><dict/></plist>",
        "<plist version=\"1.1\"><dict/></plist>",
        "<dict/>",
        "<plist><dict/></plist",
        "<plist><dict/></plist>trailing",
        "<plist><dict><key>a</key><array>",
        "",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // No value is the only acceptable answer here: any value would mean the fast reader
        // decided a document that the library alone may decide.
        EXPECT_FALSE(XmlPlistReader().read(bytes).has_value());
    }
}

TEST(XmlPlistReader, NestingAsDeepAsTheLibraryTakesIsReadAndDeeperIsLeftToIt)
{
    // nested(n) puts n arrays around a true under key "k". With the root dictionary and the leaf,
    // that is n + 2 levels.
    const auto nested = [](int arrays) {
        return document("<dict><key>k</key>" + QByteArray("<array>").repeated(arrays) + "<true/>"
                        + QByteArray("</array>").repeated(arrays) + "</dict>");
    };
    // The root dictionary, 511 arrays and the leaf fill the depth the library is allowed.
    const QByteArray deepest = nested(511);
    const std::optional<Value> fast = XmlPlistReader().read(deepest);
    ASSERT_TRUE(fast.has_value());
    // At the limit, the fast reading must be present and equal to the library's.
    EXPECT_EQ(fast, plistValueThroughLibrary(deepest));

    // One array more: the library refuses it, and the fast reader must also return nothing rather
    // than read further than the library does.
    const QByteArray tooDeep = nested(512);
    EXPECT_FALSE(plistValueThroughLibrary(tooDeep).has_value());
    EXPECT_FALSE(XmlPlistReader().read(tooDeep).has_value());
    // Far too deep for recursion: the reader walks it without any.
    EXPECT_FALSE(XmlPlistReader().read(nested(200000)).has_value());
}

TEST(XmlPlistReader, HandsTheStreamedListOverElementByElement)
{
    // List sits between other keys, one of which also holds an array. Its entries cover a
    // dictionary, a text, a nested array and an empty dictionary, so only the named key's array
    // may be handed over.
    const QByteArray bytes = document("<dict><key>Other</key><array><integer>9</integer></array>"
                                      "<key>List</key><array><dict><key>Id</key><string>a</string></dict>"
                                      "<string>b</string><array><integer>1</integer></array><dict/></array>"
                                      "<key>Version</key><string>1.0</string></dict>");
    ValueList handed;
    XmlPlistReader reader;
    // Set up before reading. Each entry of the root List array is moved into the callback, and
    // their order must match the document.
    reader.streamRootArray(QStringLiteral("List"), [&](Value&& entry) { handed.push_back(std::move(entry)); });
    const std::optional<Dictionary> streamed = reader.readDictionary(bytes);
    ASSERT_TRUE(streamed.has_value());

    // A plain read gives the reference: the handed entries must equal its List, and the streamed
    // dictionary must equal it once List is emptied.
    const std::optional<Value> whole = XmlPlistReader().read(bytes);
    ASSERT_TRUE(whole && whole->asDictionary());
    Dictionary expected = *whole->asDictionary();
    EXPECT_EQ(Value(handed), expected[QStringLiteral("List")]);
    expected[QStringLiteral("List")] = ValueList();
    EXPECT_EQ(*streamed, expected);
}

// A listing needs no workflow's actions: under the skipped key of a streamed dictionary a value is
// read as strictly as any other, so the answer stays the same, but never built.
TEST(XmlPlistReader, LeavesTheSkippedValueOfStreamedDictionariesUnbuilt)
{
    const QByteArray element = "<dict><key>Type</key><integer>3</integer></dict>";
    // The root dictionary has its own Actions key after List. That one is kept, because skipping
    // applies only inside streamed entries.
    const auto list = [](const QByteArray& entries) {
        return document("<dict><key>List</key><array>" + entries + "</array><key>Actions</key><integer>1</integer></dict>");
    };
    // Entry a has Actions before Id, and entry b has it after. The third entry is an array, not a
    // dictionary, so the Actions inside it is built and kept.
    const QByteArray bytes = list("<dict><key>Id</key><string>a</string><key>Actions</key><array>"
                                  + element.repeated(3) + "</array></dict>"
                                  "<dict><key>Actions</key><string>x</string><key>Id</key><string>b</string></dict>"
                                  "<array><dict><key>Actions</key><true/></dict></array>");
    ValueList handed;
    XmlPlistReader reader;
    const auto keep = [&](Value&& entry) { handed.push_back(std::move(entry)); };
    // The third argument names the key whose value is validated but not built in each dictionary
    // entry of the streamed array.
    reader.streamRootArray(QStringLiteral("List"), keep, QStringLiteral("Actions"));
    // The streamed array is replaced by an empty list. The root's own Actions stays 1.
    EXPECT_EQ(reader.readDictionary(bytes),
              (Dictionary{{QStringLiteral("List"), ValueList()}, {QStringLiteral("Actions"), 1}}));
    const ValueList expected{
        Dictionary{{QStringLiteral("Id"), QStringLiteral("a")}},
        Dictionary{{QStringLiteral("Id"), QStringLiteral("b")}},
        ValueList{Dictionary{{QStringLiteral("Actions"), true}}},
    };
    EXPECT_EQ(handed, expected);

    // What the whole reading leaves to the library, the skipping one does too.
    const QByteArray refused[] = {
        "<dict><key>Actions</key><array><dict><key>Type</key><true/><key>Type</key><true/></dict></array></dict>",
        "<dict><key>Actions</key><array><integer>x</integer></array></dict>",
        "<dict><key>Actions</key><array><data>AAAA</data></array></dict>",
        "<dict><key>Actions</key><true/><key>Actions</key><true/></dict>",
    };
    // Each document hides its fault under a skipped Actions key: a duplicate Type, a non-numeric
    // integer, a data element, or a duplicated Actions. The skipping reader is reused across all
    // of them and must still return nothing.
    for (const QByteArray& entries : refused) {
        SCOPED_TRACE(entries.toStdString());
        EXPECT_FALSE(XmlPlistReader().read(list(entries)));
        EXPECT_FALSE(reader.readDictionary(list(entries)));
    }
}

} // namespace
