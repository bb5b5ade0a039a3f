/*
 * Checks how settings values travel through the property-list file. Every Value kind round-trips.
 * Values that Value cannot hold exactly read as holder dictionaries and are written back as their
 * own element. Texts that XML cannot hold are stored as data and read back as texts. Data from
 * other writers survives saves byte for byte. Most tests use the PlistSettings fixture: writeFile
 * places hand-built XML or binary bytes at path(), open() returns a suite over that file, and
 * setValue with flush() writes it. libxml2 parses saved files on its own to prove they are
 * well-formed, and plistValueThroughLibrary supplies the library's reading for comparison.
 */
#include "../PlistSettingsFixture.h"

#include "tests/support/BinaryPlists.h"

#include "base/Json.h"
#include "base/Utf8.h"
#include "platform/plist/PlistValues.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

using namespace quillery;
using quillery::test::fileBytes;
using quillery::test::PlistSettings;
using quillery::test::sampleWorkflow;
using quillery::test::writeFileBytes;

TEST_F(PlistSettings, EveryValueTypeRoundTripsThroughTheFile)
{
    // One entry per kind and edge: both Bools, zero and both qint64 extremes, 0.1 (no exact binary
    // form), 3.0 (a whole real), markup and a CDATA terminator inside text, an empty text, and
    // nested containers with workflows.
    const Dictionary stored{
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("zero"), 0},
        {QStringLiteral("negative"), qint64(-42)},
        {QStringLiteral("min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("real"), 0.1},
        {QStringLiteral("wholeReal"), 3.0},
        {QStringLiteral("negativeReal"), -1.5e300},
        {QStringLiteral("text"), QStringLiteral("Grüße 👋 <a href=\"x\">&amp;</a> ]]>\r\n\ttab")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("list"), ValueList{1, QStringLiteral("two"), ValueList{false}, Dictionary{}}},
        {QStringLiteral("dictionary"), Dictionary{{QStringLiteral("nested key é"), qint64(-7)}}},
        {QStringLiteral("SavedWorkFlows"), ValueList{sampleWorkflow(QStringLiteral("A")), sampleWorkflow(QStringLiteral("B"))}},
    };
    {
        auto suite = open();
        // No file exists yet, so the state is Fresh. After the flush, the next open finds the file
        // and reports Loaded.
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Fresh);
        for (const auto& [key, value] : stored)
            suite->setValue(key, value);
        EXPECT_TRUE(suite->flush());
    }
    auto reopened = open();
    EXPECT_EQ(reopened->storageState(), SettingsStorageState::Loaded);
    // Value equality also compares the kinds: 3.0 stays a real, 0 an integer, false a Bool.
    EXPECT_EQ(reopened->values(), stored);

    // Property-list types that other tools read.
    const QByteArray xml = fileBytes(path());
    EXPECT_TRUE(xml.startsWith("<?xml"));
    // Checks exact bytes: a value element follows its key after a newline and one tab per level,
    // and integers, Bools and arrays use the plain property-list elements.
    EXPECT_TRUE(xml.contains("<key>min</key>\n\t<integer>-9223372036854775808</integer>"));
    EXPECT_TRUE(xml.contains("<key>yes</key>\n\t<true/>"));
    EXPECT_TRUE(xml.contains("<key>SavedWorkFlows</key>\n\t<array>\n\t\t<dict>"));
}

// Values that Value and the JSON forms cannot hold exactly, in unknown keys of a workflow and of
// its action, come back exactly from a save of the list as the app saves it (through its JSON form,
// as sync and exchange files carry it), and a second save changes nothing.
TEST_F(PlistSettings, ValuesOnlyTheirElementHoldsSurviveTheJsonFormsAndSaves)
{
    // Every value here except Negative falls outside what Value or JSON hold exactly: data, a
    // date, non-finite reals and integers above qint64. Negative is the control value that does
    // fit.
    const QByteArray foreign = "<key>Data</key><data>AAH/gA==</data>"
                               "<key>Date</key><date>2020-01-02T03:04:05Z</date>"
                               "<key>Infinity</key><real>inf</real>"
                               "<key>NaN</key><real>nan</real>"
                               "<key>Large</key><integer>18446744073709551615</integer>"
                               "<key>Above</key><integer>9223372036854775808</integer>"
                               "<key>Negative</key><integer>-1</integer>";
    // The foreign keys stand both in the workflow and in its single action, which is why each
    // value is counted twice in the saved file.
    const QByteArray original = plist("<key>SavedWorkFlows</key><array><dict><key>Id</key><string>W</string>" + foreign
                                      + "<key>Actions</key><array><dict><key>Type</key><integer>3</integer>" + foreign
                                      + "</dict></array></dict></array>");
    writeFile(original);
    const Value list = open()->values().at(QStringLiteral("SavedWorkFlows"));
    const Dictionary& workflow = *list.asList()->front().asDictionary();
    // -1 fits qint64 and reads as a plain integer. 18446744073709551615 does not, and reads as a
    // holder dictionary instead.
    EXPECT_EQ(workflow.at(QStringLiteral("Negative")), Value(qint64(-1)));
    EXPECT_TRUE(workflow.at(QStringLiteral("Large")).asDictionary());

    // Round trip through the JSON form, as sync and exchange files carry the list. The holders
    // must come back equal to what reading made.
    const std::optional<QByteArray> json = json::write(json::toJson(list));
    ASSERT_TRUE(json);
    const std::optional<json::Json> parsed = json::parse(*json);
    ASSERT_TRUE(parsed);
    const Value carried = json::toValue(*parsed);
    EXPECT_EQ(carried, list);

    QByteArray firstSave;
    // The first save writes the list carried through JSON. The second writes back what the first
    // save reads. Version changes between the saves, so both flushes write the file.
    for (int save = 0; save < 2; ++save) {
        auto suite = open();
        suite->setValue(QStringLiteral("SavedWorkFlows"), save == 0 ? carried : suite->values().at(QStringLiteral("SavedWorkFlows")));
        suite->setValue(QStringLiteral("Version"), QString::number(save));
        ASSERT_TRUE(suite->flush());
        // The first file, with its Version text changed to the second's, must equal the second
        // byte for byte, so the second save changes nothing else.
        if (save == 0)
            firstSave = fileBytes(path()).replace("<string>0</string>", "<string>1</string>");
    }
    const QByteArray saved = fileBytes(path());
    EXPECT_EQ(saved, firstSave);
    // Each foreign value appears once in the workflow and once in the action, as its original
    // element. The inf read from the file is written back spelled +infinity.
    EXPECT_EQ(saved.count("<integer>18446744073709551615</integer>"), 2);
    EXPECT_EQ(saved.count("<integer>9223372036854775808</integer>"), 2);
    EXPECT_EQ(saved.count("<integer>-1</integer>"), 2);
    EXPECT_EQ(saved.count("<real>+infinity</real>"), 2);
    EXPECT_EQ(saved.count("<date>2020-01-02T03:04:05Z</date>"), 2);
    EXPECT_EQ(saved.count("AAH/gA=="), 2);
    // The library's reading of each value is the original's.
    const std::optional<Value> before = plistValueThroughLibrary(original);
    const std::optional<Value> after = plistValueThroughLibrary(saved);
    // The library must read both files, and the saved root must still be a dictionary.
    ASSERT_TRUE(before && after && after->asDictionary());
    EXPECT_EQ(before->asDictionary()->at(QStringLiteral("SavedWorkFlows")), after->asDictionary()->at(QStringLiteral("SavedWorkFlows")));
}

// Only what reading made is written back as an element: a look-alike dictionary (from a JSON file,
// say) stays a dictionary, its key's U+0000 written as U+FFFD.
TEST_F(PlistSettings, ElementHoldersThatReadingDidNotMakeStayDictionaries)
{
    // A date element reads as a dictionary with one entry. The entry's key is the holder key, and
    // its value is the element's XML text.
    writeFile(plist("<key>date</key><date>2020-01-02T03:04:05Z</date>"));
    const Value date = open()->values().at(QStringLiteral("date"));
    ASSERT_TRUE(date.asDictionary() && date.asDictionary()->size() == 1);
    const QString holder = date.asDictionary()->begin()->first;
    const QString element = date.asDictionary()->begin()->second.toString().value_or(QString());
    EXPECT_EQ(element, QStringLiteral("<date>2020-01-02T03:04:05Z</date>"));

    // Each differs from what reading makes: another element, a space inside the date, two
    // elements, an extra key, and a non-text value. None may be written back as an element.
    const Dictionary lookalikes[] = {
        {{holder, QStringLiteral("<string>x</string>")}},
        {{holder, QStringLiteral("<date> 2020-01-02T03:04:05Z</date>")}},
        {{holder, QStringLiteral("<date>2020-01-02T03:04:05Z</date><date>2020-01-02T03:04:05Z</date>")}},
        {{holder, element}, {QStringLiteral("other"), 1}},
        {{holder, 1}},
    };
    for (const Dictionary& lookalike : lookalikes) {
        QDir(folder()).removeRecursively();
        {
            auto suite = open();
            suite->setValue(QStringLiteral("k"), lookalike);
            // The real holder is saved beside each look-alike and must still read back as the same
            // date.
            suite->setValue(QStringLiteral("date"), date);
            ASSERT_TRUE(suite->flush());
        }
        Dictionary expected;
        for (const auto& [key, value] : lookalike)
            expected.insert_or_assign(QString(key).replace(QChar(0), QChar::ReplacementCharacter), value);
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("k"), expected}, {QStringLiteral("date"), date}}));
    }
}

// Characters that XML cannot hold would make the file unreadable to every reader: texts holding
// them are stored as data and read back as the same texts, wherever they stand; keys get U+FFFD.
TEST_F(PlistSettings, TextsComeBackExactlyAndTheFileStaysWellFormed)
{
    // Builds a QString from raw UTF-16 units, so lone surrogates, U+0000 and noncharacters can be
    // placed exactly.
    const auto units = [](std::initializer_list<char16_t> list) {
        return QString(reinterpret_cast<const QChar*>(std::data(list)), qsizetype(list.size()));
    };
    const QString texts[] = {
        QStringLiteral("\x1b[31mred\x1b[0m"),
        QStringLiteral("a") + QChar(0x01) + u'b' + QChar(0x0B) + u'c' + QChar(0x1F) + u'\t' + u'\n',
        units({u'x', 0, u'y'}),
        units({0}),
        units({u'a', 0xD800, u'b'}),
        units({0xDC00, 0xD800}),
        units({u'a', 0xDBFF}),
        units({0xD83D, 0xDE00, 0xD83D}),
        units({u'x', 0xFFFE, 0xFFFF}),
        units({0xD800, 0xDC00, 0x01}),
        QStringLiteral("tab\tline\nend"),
        // XML holds these, but its readers turn a raw CR LF or CR into LF, and a decoder may take
        // a leading U+FEFF for a byte-order mark.
        QStringLiteral("a\r\nb\rc"),
        QStringLiteral("\r"),
        units({0xFEFF, u'b', u'c'}),
        units({u'a', u'\n', 0xFEFF, u'b'}),
        units({0xFEFF}),
    };
    Dictionary expected;
    {
        auto suite = open();
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            // Odd indices store the text directly. Even ones put it inside a dictionary inside a
            // list, so each kind of text is tested both at top level and nested.
            const Value value = i % 2 ? Value(texts[i]) : Value(ValueList{Dictionary{{QStringLiteral("name"), texts[i]}}});
            suite->setValue(QStringLiteral("t%1").arg(i), value);
            expected.insert_or_assign(QStringLiteral("t%1").arg(i), value);
        }
        // This key holds U+0000, a control and a lone surrogate, each expected back as U+FFFD. The
        // next two keys, led by U+FEFF and by CR, must come back as they are.
        suite->setValue(units({u'k', 0, 0x1B, 0xD800}), 1);
        suite->setValue(units({0xFEFF, u'k'}), 2);
        suite->setValue(QStringLiteral("\rk"), 3);
        ASSERT_TRUE(suite->flush());
    }
    expected.insert_or_assign(QStringLiteral("k\uFFFD\uFFFD\uFFFD"), 1);
    expected.insert_or_assign(units({0xFEFF, u'k'}), 2);
    expected.insert_or_assign(QStringLiteral("\rk"), 3);
    const QByteArray saved = fileBytes(path());
    // libxml2 must parse the saved bytes with no network access and no diagnostics. A null
    // document means the file is not well-formed.
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
        xmlReadMemory(saved.constData(), int(saved.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    ASSERT_TRUE(document) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<string>tab\tline\nend</string>"));
    // Each CR is written as the reference &#13; while the LF stays raw, so no raw CR remains for a
    // reader to normalise.
    EXPECT_TRUE(saved.contains("<string>a&#13;\nb&#13;c</string>"));
    EXPECT_FALSE(saved.contains('\r'));
    // Another XML reader reads the CRs too.
    QStringList elementTexts;
    // Walks siblings in a loop and children by recursion, collecting the text of every string and
    // key element in document order.
    const std::function<void(xmlNodePtr)> collect = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && (xmlStrEqual(node->name, BAD_CAST "string") || xmlStrEqual(node->name, BAD_CAST "key"))) {
                const std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node), xmlFree);
                // Decodes strictly and keeps a leading U+FEFF, so libxml2's reading of a text is
                // compared unit for unit.
                elementTexts.append(*decodeUtf8Strictly(reinterpret_cast<const char*>(content.get()), ByteOrderMark::keep));
            }
            collect(node->children);
        }
    };
    collect(xmlDocGetRootElement(document.get()));
    EXPECT_TRUE(elementTexts.contains(QStringLiteral("a\r\nb\rc")));
    EXPECT_TRUE(elementTexts.contains(QStringLiteral("\rk")));
    // The app's reader, its read-only opening and the library must all give back exactly what was
    // set.
    EXPECT_EQ(open()->values(), expected);
    EXPECT_EQ(openReadOnly()->values(), expected);
    EXPECT_EQ(plistValueThroughLibrary(saved), Value(expected));
}

// Values a save only carries forward from the file (another process's keys, what an earlier
// version or another tool wrote) go through the same conversion: the file stays well-formed, and
// each value reads back as it read before.
TEST_F(PlistSettings, ValuesCarriedFromTheFileAreWrittenWellFormedAndComeBackExactly)
{
    const auto units = [](std::initializer_list<char16_t> list) {
        return QString(reinterpret_cast<const QChar*>(std::data(list)), qsizetype(list.size()));
    };
    // Writes a text as a big-endian UTF-16 string object. The length is ORed into the marker byte,
    // so only short texts fit.
    const auto utf16 = [](const QString& text) {
        QByteArray object(1, char(0x60 | text.size()));
        for (const QChar c : text)
            object += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
        return object;
    };
    // {"k": [text, {"n": "x\0y"}]} with text a UTF-16 string.
    const auto binary = [&](const QString& text) {
        // A width of one byte for offsets and references is enough for this small file.
        constexpr int kWidth = 1;
        const auto ref = [](int object) { return test::bigEndian(std::uint64_t(object), kWidth); };
        return test::binaryPlist({"\xD1" + ref(1) + ref(2), "\x51k", "\xA2" + ref(3) + ref(4), utf16(text),
                                  "\xD1" + ref(5) + ref(6), "\x51n", QByteArray("\x53x\0y", 4)},
                                 kWidth, kWidth);
    };
    const QString controls = QStringLiteral("a") + QChar(0x01) + u'b' + QChar(0x1B);
    // XML files bring controls raw, as references and as data, and CRs raw or as references.
    // Binary files bring UTF-16 texts with lone surrogates, a pair, controls or a leading U+FEFF,
    // beside an ASCII text holding U+0000.
    const struct {
        const char* shape;
        QByteArray file;
        Value expected;
    } cases[] = {
        {"raw controls in a text", plist("<key>k</key><string>a\x01" "b\x1b</string>"), controls},
        {"controls as references", plist("<key>k</key><string>a&#1;b&#x1b;</string>"), controls},
        {"controls as UTF-8 data", plist("<key>k</key><data>YQFiGw==</data>"), controls},
        {"binary lone surrogates and U+0000",
         binary(units({u'a', 0xD800, u'b', 0xDC00})),
         ValueList{units({u'a', 0xD800, u'b', 0xDC00}), Dictionary{{QStringLiteral("n"), units({u'x', 0, u'y'})}}}},
        {"binary pair and controls", binary(units({0xD83D, 0xDE00, 0x01})),
         ValueList{units({0xD83D, 0xDE00, 0x01}), Dictionary{{QStringLiteral("n"), units({u'x', 0, u'y'})}}}},
        {"binary leading U+FEFF", binary(units({0xFEFF, u'a'})),
         ValueList{units({0xFEFF, u'a'}), Dictionary{{QStringLiteral("n"), units({u'x', 0, u'y'})}}}},
        {"raw CR LF and CR, as earlier versions wrote them", plist("<key>k</key><string>a\r\nb\r</string>"),
         QStringLiteral("a\r\nb\r")},
        {"CRs as references", plist("<key>k</key><string>a&#13;\nb&#xD;</string>"), QStringLiteral("a\r\nb\r")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        QDir(folder()).removeRecursively();
        writeFile(c.file);
        // The first open checks the reading. The second only adds "other" and flushes, so "k" is
        // carried from the file and must pass through the writer's conversion.
        EXPECT_EQ(open()->value(QStringLiteral("k")), c.expected);
        {
            auto suite = open();
            suite->setValue(QStringLiteral("other"), 1);
            ASSERT_TRUE(suite->flush());
        }
        const QByteArray saved = fileBytes(path());
        const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
            xmlReadMemory(saved.constData(), int(saved.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
            xmlFreeDoc);
        // Whatever the source held, the saved file must parse as XML and contain no raw CR.
        EXPECT_TRUE(document) << saved.toStdString();
        EXPECT_FALSE(saved.contains('\r'));
        // After the save, "k" must read back exactly as it read from the original file.
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("k"), c.expected}, {QStringLiteral("other"), 1}}));
    }
}

// Data is read as a text only in the very bytes a save writes for that text: any other data, such
// as the user's bytes that merely start with the marker, stays data.
TEST(PlistValues, DataReadsAsATextOnlyInTheBytesASaveWritesForIt)
{
    const auto bytes = [](std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); };
    const auto units = [](std::initializer_list<char16_t> list) {
        return QString(reinterpret_cast<const QChar*>(std::data(list)), qsizetype(list.size()));
    };
    // Each byte string either reads as a text or stays data. Marked bytes count as a text only
    // when the rest is exactly what textAsData writes. Of the unmarked strings, only the one
    // holding controls without U+0000 or a noncharacter reads as a text here.
    const struct {
        const char* shape;
        std::string data;
        std::optional<QString> text;
    } cases[] = {
        {"marked controls", bytes({0xFF, 0x01, 0x7A}), std::nullopt},
        {"marked text ending in a control", bytes({0xFF, 'a', 'b', 'c', 0x07}), std::nullopt},
        {"marked text that XML holds", bytes({0xFF, 'a'}), std::nullopt},
        {"the marker alone", bytes({0xFF}), std::nullopt},
        {"marked pair written as two lone halves", bytes({0xFF, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), std::nullopt},
        {"unmarked control and noncharacter", bytes({0x01, 0xEF, 0xBF, 0xBF}), std::nullopt},
        {"unmarked U+0000 and control", bytes({0x00, 0x01}), std::nullopt},
        {"unmarked without a control", bytes({'a', 'b'}), std::nullopt},
        {"marked U+0000", bytes({0xFF, 0x00}), units({0})},
        {"marked lone surrogate", bytes({0xFF, 'a', 0xED, 0xA0, 0x80}), units({u'a', 0xD800})},
        {"marked control and U+FFFE", bytes({0xFF, 0x01, 0xEF, 0xBF, 0xBE}), units({0x01, 0xFFFE})},
        {"unmarked controls", bytes({'a', 0x01, 'b', 0x1B}), units({u'a', 0x01, u'b', 0x1B})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(textStoredAsData(c.data), c.text);
        // For each case that reads as a text, writing that text must give the same bytes back, so
        // reading and writing match on exactly these cases.
        if (c.text) {
            EXPECT_EQ(textAsData(*c.text), QByteArray::fromStdString(c.data));
        }
    }
}

// Data under keys the app does not know is carried through saves byte for byte, from XML and
// binary files alike, whatever it starts with; texts stored as data come back as the same texts.
TEST_F(PlistSettings, CarriedDataComesBackByteForByte)
{
    // Marked bytes, a control with a noncharacter, a marked U+0000, and a plain text ending in a
    // control. Each must come back as the same bytes, however it was read.
    const QByteArray carried[] = {
        QByteArray("\xFF\x01\x7A"),
        QByteArray("\xFF" "abc\x07"),
        QByteArray("\x01\xEF\xBF\xBF"),
        QByteArray("\xFF\x00\x01", 3),
        QByteArray("a\x01"),
    };
    for (const QByteArray& data : carried) {
        // The data length is ORed into the marker byte, so each carried byte string must stay
        // short.
        const auto binaryData = [&] {
            constexpr int kWidth = 1;
            const auto ref = [](int object) { return test::bigEndian(std::uint64_t(object), kWidth); };
            return test::binaryPlist({"\xD1" + ref(1) + ref(2), "\x51k", char(0x40 | data.size()) + data}, kWidth, kWidth);
        };
        // Each byte string is tried as base64 in an XML data element and as raw data in a binary
        // file.
        for (const QByteArray& file : {plist("<key>k</key><data>" + data.toBase64() + "</data>"), binaryData()}) {
            SCOPED_TRACE(data.toHex(' ').toStdString() + (file.startsWith("bplist") ? " in a binary file" : " in XML"));
            QDir(folder()).removeRecursively();
            writeFile(file);
            const std::optional<Value> read = open()->value(QStringLiteral("k"));
            ASSERT_TRUE(read);
            {
                auto suite = open();
                suite->setValue(QStringLiteral("other"), 1);
                ASSERT_TRUE(suite->flush());
            }
            // The saved XML must hold the base64 of the very bytes the file started with, whatever
            // the value read as.
            EXPECT_TRUE(fileBytes(path()).contains(data.toBase64())) << fileBytes(path()).toStdString();
            // Reading the saved file must give the same value as reading the original did.
            EXPECT_EQ(open()->value(QStringLiteral("k")), read);
        }
    }
}
