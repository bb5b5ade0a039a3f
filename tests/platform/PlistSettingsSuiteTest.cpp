#include "PlatformTestSupport.h"

#include "tests/support/BinaryPlists.h"

#include "base/Json.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/plist/StoredSize.h"
#include "platform/Scheduler.h"
#include "platform/SettingsLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

using namespace quillery;
using namespace std::chrono_literals;
using quillery::test::fileBytes;
using quillery::test::writeFileBytes;

namespace {

class PlistSettings : public testing::Test {
protected:
    QString folder() const { return directory_.path() + QStringLiteral("/config/quillery"); }
    QString path() const { return folder() + QStringLiteral("/group.plist"); }

    std::unique_ptr<PlistSettingsSuite> open() { return openAt(path()); }
    std::unique_ptr<PlistSettingsSuite> openAt(const QString& file)
    {
        return std::make_unique<PlistSettingsSuite>(
            file, PlistSettingsSuite::Options{.scheduler = &scheduler_, .writeOnSchedulerThread = true});
    }
    std::unique_ptr<PlistSettingsSuite> openReadOnly()
    {
        return std::make_unique<PlistSettingsSuite>(path(), PlistSettingsSuite::Options{.readOnly = true});
    }
    // A settings file written by hand (or by another tool).
    void writeFile(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(writeFileBytes(path(), bytes));
    }
    static QByteArray plist(const QByteArray& dictBody)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody
               + "</dict>\n</plist>\n";
    }
    QStringList folderEntries() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static ino_t inode(const QString& file)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
    }
    static mode_t mode(const QString& file)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
    }

    QTemporaryDir directory_;
    ManualScheduler scheduler_;
};

Dictionary sampleWorkflow(const QString& id)
{
    return {{QStringLiteral("Id"), id},
            {QStringLiteral("Name"), QStringLiteral("Tidy & <trim>")},
            {QStringLiteral("isFavorite"), true},
            {QStringLiteral("RunToLinesType"), 0},
            {QStringLiteral("Actions"),
             ValueList{Dictionary{{QStringLiteral("Type"), 3}, {QStringLiteral("Name"), QStringLiteral("Trim")}}}}};
}

// An XML property list whose key "k" holds `arrays` arrays nested in one another around a text.
QByteArray nestedXmlPlist(int arrays)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>" + QByteArray("<array>").repeated(arrays)
           + "<string>x</string>" + QByteArray("</array>").repeated(arrays) + "</dict></plist>";
}

// The same as a binary property list: object 0 is the root dictionary, 1 the key, 2… the arrays,
// each holding the next; the innermost holds a text, or with `cycle` the outermost array.
QByteArray nestedBinaryPlist(int arrays, bool cycle = false)
{
    constexpr int kWidth = 4; // of offsets and object references
    QList<QByteArray> objects = {"\xD1" + test::bigEndian(1, kWidth) + test::bigEndian(2, kWidth), "\x51k"};
    for (int i = 0; i < arrays; ++i) {
        const uint64_t inner = cycle && i == arrays - 1 ? 2 : uint64_t(i) + 3;
        objects.append("\xA1" + test::bigEndian(inner, kWidth));
    }
    if (!cycle)
        objects.append("\x51x");
    return test::binaryPlist(objects, kWidth, kWidth);
}

} // namespace

TEST_F(PlistSettings, EveryValueTypeRoundTripsThroughTheFile)
{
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
    EXPECT_TRUE(xml.contains("<key>min</key>\n\t<integer>-9223372036854775808</integer>"));
    EXPECT_TRUE(xml.contains("<key>yes</key>\n\t<true/>"));
    EXPECT_TRUE(xml.contains("<key>SavedWorkFlows</key>\n\t<array>\n\t\t<dict>"));
}

// Values that Value and the JSON forms cannot hold exactly, in unknown keys of a workflow and of
// its action, come back exactly from a save of the list as the app saves it (through its JSON form,
// as sync and exchange files carry it), and a second save changes nothing.
TEST_F(PlistSettings, ValuesOnlyTheirElementHoldsSurviveTheJsonFormsAndSaves)
{
    const QByteArray foreign = "<key>Data</key><data>AAH/gA==</data>"
                               "<key>Date</key><date>2020-01-02T03:04:05Z</date>"
                               "<key>Infinity</key><real>inf</real>"
                               "<key>NaN</key><real>nan</real>"
                               "<key>Large</key><integer>18446744073709551615</integer>"
                               "<key>Above</key><integer>9223372036854775808</integer>"
                               "<key>Negative</key><integer>-1</integer>";
    const QByteArray original = plist("<key>SavedWorkFlows</key><array><dict><key>Id</key><string>W</string>" + foreign
                                      + "<key>Actions</key><array><dict><key>Type</key><integer>3</integer>" + foreign
                                      + "</dict></array></dict></array>");
    writeFile(original);
    const Value list = open()->values().at(QStringLiteral("SavedWorkFlows"));
    const Dictionary& workflow = *list.asList()->front().asDictionary();
    EXPECT_EQ(workflow.at(QStringLiteral("Negative")), Value(qint64(-1)));
    EXPECT_TRUE(workflow.at(QStringLiteral("Large")).asDictionary());

    const std::optional<QByteArray> json = json::write(json::toJson(list));
    ASSERT_TRUE(json);
    const std::optional<json::Json> parsed = json::parse(*json);
    ASSERT_TRUE(parsed);
    const Value carried = json::toValue(*parsed);
    EXPECT_EQ(carried, list);

    QByteArray firstSave;
    for (int save = 0; save < 2; ++save) {
        auto suite = open();
        suite->setValue(QStringLiteral("SavedWorkFlows"), save == 0 ? carried : suite->values().at(QStringLiteral("SavedWorkFlows")));
        suite->setValue(QStringLiteral("Version"), QString::number(save));
        ASSERT_TRUE(suite->flush());
        if (save == 0)
            firstSave = fileBytes(path()).replace("<string>0</string>", "<string>1</string>");
    }
    const QByteArray saved = fileBytes(path());
    EXPECT_EQ(saved, firstSave);
    EXPECT_EQ(saved.count("<integer>18446744073709551615</integer>"), 2);
    EXPECT_EQ(saved.count("<integer>9223372036854775808</integer>"), 2);
    EXPECT_EQ(saved.count("<integer>-1</integer>"), 2);
    EXPECT_EQ(saved.count("<real>+infinity</real>"), 2);
    EXPECT_EQ(saved.count("<date>2020-01-02T03:04:05Z</date>"), 2);
    EXPECT_EQ(saved.count("AAH/gA=="), 2);
    // The library's reading of each value is the original's.
    const std::optional<Value> before = plistValueThroughLibrary(original);
    const std::optional<Value> after = plistValueThroughLibrary(saved);
    ASSERT_TRUE(before && after && after->asDictionary());
    EXPECT_EQ(before->asDictionary()->at(QStringLiteral("SavedWorkFlows")), after->asDictionary()->at(QStringLiteral("SavedWorkFlows")));
}

// Only what reading made is written back as an element: a look-alike dictionary (from a JSON file,
// say) stays a dictionary, its key's U+0000 written as U+FFFD.
TEST_F(PlistSettings, ElementHoldersThatReadingDidNotMakeStayDictionaries)
{
    writeFile(plist("<key>date</key><date>2020-01-02T03:04:05Z</date>"));
    const Value date = open()->values().at(QStringLiteral("date"));
    ASSERT_TRUE(date.asDictionary() && date.asDictionary()->size() == 1);
    const QString holder = date.asDictionary()->begin()->first;
    const QString element = date.asDictionary()->begin()->second.toString().value_or(QString());
    EXPECT_EQ(element, QStringLiteral("<date>2020-01-02T03:04:05Z</date>"));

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
    };
    Dictionary expected;
    {
        auto suite = open();
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            const Value value = i % 2 ? Value(texts[i]) : Value(ValueList{Dictionary{{QStringLiteral("name"), texts[i]}}});
            suite->setValue(QStringLiteral("t%1").arg(i), value);
            expected.insert_or_assign(QStringLiteral("t%1").arg(i), value);
        }
        suite->setValue(units({u'k', 0, 0x1B, 0xD800}), 1);
        ASSERT_TRUE(suite->flush());
    }
    expected.insert_or_assign(QStringLiteral("k\uFFFD\uFFFD\uFFFD"), 1);
    const QByteArray saved = fileBytes(path());
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
        xmlReadMemory(saved.constData(), int(saved.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    EXPECT_TRUE(document) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<string>tab\tline\nend</string>"));
    EXPECT_EQ(open()->values(), expected);
    EXPECT_EQ(openReadOnly()->values(), expected);
}

// Values a save only carries forward from the file (another process's keys, what an earlier
// version or another tool wrote) go through the same conversion: the file stays well-formed, and
// each value reads back as it read before.
TEST_F(PlistSettings, ValuesCarriedFromTheFileAreWrittenWellFormedAndComeBackExactly)
{
    const auto units = [](std::initializer_list<char16_t> list) {
        return QString(reinterpret_cast<const QChar*>(std::data(list)), qsizetype(list.size()));
    };
    const auto utf16 = [](const QString& text) {
        QByteArray object(1, char(0x60 | text.size()));
        for (const QChar c : text)
            object += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
        return object;
    };
    // {"k": [text, {"n": "x\0y"}]} with text a UTF-16 string.
    const auto binary = [&](const QString& text) {
        constexpr int kWidth = 1;
        const auto ref = [](int object) { return test::bigEndian(std::uint64_t(object), kWidth); };
        return test::binaryPlist({"\xD1" + ref(1) + ref(2), "\x51k", "\xA2" + ref(3) + ref(4), utf16(text),
                                  "\xD1" + ref(5) + ref(6), "\x51n", QByteArray("\x53x\0y", 4)},
                                 kWidth, kWidth);
    };
    const QString controls = QStringLiteral("a") + QChar(0x01) + u'b' + QChar(0x1B);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        QDir(folder()).removeRecursively();
        writeFile(c.file);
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
        EXPECT_TRUE(document) << saved.toStdString();
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("k"), c.expected}, {QStringLiteral("other"), 1}}));
    }
}

TEST_F(PlistSettings, TypedGettersGiveThePlatformDefaults)
{
    writeFile(plist("<key>flag</key><true/><key>count</key><integer>-3</integer>"
                    "<key>real</key><real>4.0</real><key>text</key><string>12</string>"));
    auto suite = open();
    struct Case {
        const char* key;
        bool boolValue;
        qint64 integerValue;
        std::optional<QString> stringValue;
        bool contained;
    };
    const Case cases[] = {
        {"absent", false, 0, std::nullopt, false},
        {"flag", true, 0, std::nullopt, true},          // a Bool is not an integer
        {"count", false, -3, std::nullopt, true},       // nor an integer a Bool or a text
        {"real", false, 4, std::nullopt, true},         // an integral real reads as an integer
        {"text", false, 0, QStringLiteral("12"), true}, // a text is never converted
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(suite->boolValue(key), c.boolValue);
        EXPECT_EQ(suite->integerValue(key), c.integerValue);
        EXPECT_EQ(suite->stringValue(key), c.stringValue);
        EXPECT_EQ(suite->contains(key), c.contained);
    }
}

TEST_F(PlistSettings, ABurstOfChangesIsOneWriteAfterTheDelay)
{
    auto suite = open();
    for (int i = 0; i < 50; ++i)
        suite->setValue(QStringLiteral("SavedInputString"), QString(i + 1, u'x'));
    suite->removeValue(QStringLiteral("nothing"));
    EXPECT_EQ(scheduler_.pendingCount(), 1u);

    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay - 1ms);
    EXPECT_FALSE(QFileInfo::exists(path()));
    scheduler_.advance(1ms);
    ASSERT_TRUE(QFileInfo::exists(path()));
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(open()->stringValue(QStringLiteral("SavedInputString")), QString(50, u'x'));

    // The next change starts a new delay.
    suite->setValue(QStringLiteral("fontSize"), 18);
    EXPECT_EQ(scheduler_.pendingCount(), 1u);
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_EQ(open()->integerValue(QStringLiteral("fontSize")), 18);
}

TEST_F(PlistSettings, SynchronizeAndDestructionSaveAtOnce)
{
    auto suite = open();
    suite->setValue(QStringLiteral("LiveResults"), false);
    suite->synchronize();
    EXPECT_TRUE(open()->contains(QStringLiteral("LiveResults")));
    const ino_t written = inode(path());

    // The save that was scheduled finds nothing left to write.
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_EQ(inode(path()), written);

    suite->setValue(QStringLiteral("launchCount"), 4);
    suite.reset();
    EXPECT_EQ(open()->integerValue(QStringLiteral("launchCount")), 4);
    // A save scheduled by a suite that is gone does nothing.
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
}

TEST_F(PlistSettings, FolderAndFileAreOwnerOnly)
{
    auto suite = open();
    suite->setValue(QStringLiteral("k"), 1);
    ASSERT_TRUE(suite->flush());
    EXPECT_EQ(mode(folder()), mode_t(0700));
    EXPECT_EQ(mode(path()), mode_t(0600));

    // A file that another tool left readable by others is tightened by the next save.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    suite->setValue(QStringLiteral("k"), 2);
    ASSERT_TRUE(suite->flush());
    EXPECT_EQ(mode(path()), mode_t(0600));
}

TEST_F(PlistSettings, TwoSuitesOnOneFileKeepEachOthersChanges)
{
    writeFile(plist("<key>shared</key><string>old</string><key>removedByA</key><true/>"
                    "<key>blob</key><data>AAEC</data><key>when</key><date>2024-01-02T03:04:05Z</date>"));
    auto app = open();
    auto other = open();
    app->setValue(QStringLiteral("fromApp"), 1);
    app->removeValue(QStringLiteral("removedByA"));
    app->setValue(QStringLiteral("shared"), QStringLiteral("app"));
    other->setValue(QStringLiteral("fromOther"), 2);
    ASSERT_TRUE(app->flush());
    ASSERT_TRUE(other->flush());

    const Dictionary expected{{QStringLiteral("fromApp"), 1},
                              {QStringLiteral("fromOther"), 2},
                              {QStringLiteral("shared"), QStringLiteral("app")}};
    // Data and dates read as the dictionaries that hold their elements.
    const auto withoutElements = [](Dictionary values) {
        for (const QString& key : {QStringLiteral("blob"), QStringLiteral("when")}) {
            EXPECT_TRUE(values[key].asDictionary()) << key.toStdString();
            values.erase(key);
        }
        return values;
    };
    EXPECT_EQ(withoutElements(open()->values()), expected);
    // The later writer picked up the earlier one's keys, and no removed key came back.
    EXPECT_EQ(withoutElements(other->values()), expected);
    // Values without a counterpart here stay in the file untouched.
    const QByteArray xml = fileBytes(path());
    EXPECT_TRUE(xml.contains("AAEC"));
    EXPECT_TRUE(xml.contains("<key>when</key>\n\t<date>2024-01-02T03:04:05Z</date>"));
}

TEST_F(PlistSettings, ChangesFromManyThreadsAllReachTheFile)
{
    auto suite = open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&suite, t] {
            for (int i = 0; i < 100; ++i) {
                suite->setValue(QStringLiteral("t%1-%2").arg(t).arg(i), i);
                suite->value(QStringLiteral("t0-0"));
                if (i % 10 == 0)
                    suite->synchronize();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    suite->synchronize();
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(open()->values().size(), 400u);
}

TEST_F(PlistSettings, UnreadableFileIsKeptAsideReportedOnceAndNeverOverwritten)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"truncated", plist("<key>SavedWorkFlows</key><array><dict><key>Id</key>").left(120)},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"garbage", QByteArray("\x00\xff not a property list", 22)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        QDir(folder()).removeRecursively();
        writeFile(bytes);
        test::CapturedMessages messages;

        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        EXPECT_TRUE(suite->values().empty());
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->path, path());
        EXPECT_TRUE(report->keptAsidePath.startsWith(path() + QStringLiteral(".corrupt-")));
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_FALSE(suite->takeCorruptFileReport());
        EXPECT_EQ(messages.warningCount(), 1);

        // New settings start a new file; the kept copy stays as it was.
        suite->setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
        ASSERT_TRUE(suite->flush());
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("Version"), QStringLiteral("1.0")}}));
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
    }
}

// The library recurses once per level: a deep file would overflow the stack on every start.
TEST_F(PlistSettings, FileNestedTooDeeplyIsRefusedBeforeParsing)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"XML, 511 arrays in the root", nestedXmlPlist(511), true},
        {"XML, 512 arrays in the root", nestedXmlPlist(512), false},
        {"XML, 200000 arrays", nestedXmlPlist(200000), false},
        {"binary, 511 arrays in the root", nestedBinaryPlist(511), true},
        {"binary, 512 arrays in the root", nestedBinaryPlist(512), false},
        {"binary, 100000 arrays", nestedBinaryPlist(100000), false},
        {"binary, an array that holds itself", nestedBinaryPlist(3, true), false},
    };
    for (const auto& [name, bytes, readable] : cases) {
        SCOPED_TRACE(name);
        QDir(folder()).removeRecursively();
        writeFile(bytes);
        test::CapturedMessages messages;
        auto suite = open();
        if (readable) {
            EXPECT_EQ(suite->storageState(), SettingsStorageState::Loaded);
            EXPECT_TRUE(suite->contains(QStringLiteral("k")));
            continue;
        }
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
        EXPECT_FALSE(QFileInfo::exists(path()));
    }
}

// The library copies a shared container once per reference: a few hundred bytes may stand for
// millions of values. A little sharing reads as the copies it stands for; a file standing for more
// values than its size allows is refused before the library copies anything.
// {"k": [text, text, ...]}: one ASCII text of `length` bytes named `references` times.
QByteArray binaryPlistSharingText(int length, int references)
{
    constexpr int kWidth = 4;
    const auto ref = [](int object) { return test::bigEndian(std::uint64_t(object), kWidth); };
    QByteArray array = "\xAF\x12" + test::bigEndian(std::uint64_t(references), 4);
    for (int i = 0; i < references; ++i)
        array += ref(3);
    return test::binaryPlist({"\xD1" + ref(1) + ref(2), "\x51k", array,
                              "\x5F\x12" + test::bigEndian(std::uint64_t(length), 4) + QByteArray(length, 'x')},
                             kWidth, kWidth);
}

// The library copies a shared object for every reference to it: a file that would stand for far
// more values or bytes than its size is refused before it is parsed.
TEST_F(PlistSettings, BinaryFileStandingForMoreThanItsSizeAllowsIsRefused)
{
    const std::function<Value(int)> shared = [&](int levels) {
        return levels == 0 ? Value(ValueList()) : Value(ValueList{shared(levels - 1), shared(levels - 1)});
    };
    const auto arrays = [&](int levels) {
        return Dictionary{{QStringLiteral("SavedWorkFlows"),
                           ValueList{Dictionary{{QStringLiteral("Id"), QStringLiteral("W")},
                                                {QStringLiteral("Future"), shared(levels)}}}}};
    };
    const struct {
        const char* shape;
        QByteArray bytes;
        std::optional<Dictionary> readable;
    } cases[] = {
        {"arrays shared 2^4 times", test::binaryPlistSharingArrays(4), arrays(4)},
        {"arrays shared 2^15 times", test::binaryPlistSharingArrays(15), arrays(15)},
        {"arrays shared 2^16 times", test::binaryPlistSharingArrays(16), std::nullopt},
        {"arrays shared 2^21 times", test::binaryPlistSharingArrays(21), std::nullopt},
        {"a 1 KB text named 64 times", binaryPlistSharingText(1024, 64),
         Dictionary{{QStringLiteral("k"), ValueList(64, QString(1024, u'x'))}}},
        {"a 64 KB text named 200 times", binaryPlistSharingText(65536, 200), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        QDir(folder()).removeRecursively();
        writeFile(c.bytes);
        test::CapturedMessages messages;
        if (c.readable) {
            EXPECT_EQ(open()->values(), *c.readable);
            continue;
        }
        EXPECT_FALSE(plistValueThroughLibrary(c.bytes));
        auto readOnly = openReadOnly();
        EXPECT_EQ(readOnly->storageState(), SettingsStorageState::Corrupt);
        EXPECT_EQ(fileBytes(path()), c.bytes);
        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(fileBytes(report->keptAsidePath), c.bytes);
        EXPECT_FALSE(QFileInfo::exists(path()));
    }
}

// A file larger than the reader takes is never written: the save is refused and told, the file
// stays as it was, and the changes wait for a later one that fits.
TEST_F(PlistSettings, ASaveThatWouldPassTheReadLimitIsRefusedAndTold)
{
    constexpr qint64 kLimit = 4096;
    const auto openLimited = [&] {
        return std::make_unique<PlistSettingsSuite>(
            path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .maxFileSize = kLimit, .writeOnSchedulerThread = true});
    };
    auto suite = openLimited();
    std::vector<SettingsSaveNotice> notices;
    suite->setSaveNoticeHandler([&](const SettingsSaveNotice& notice) { notices.push_back(notice); });
    suite->setValue(QStringLiteral("small"), QStringLiteral("kept"));
    ASSERT_TRUE(suite->flush());
    const QByteArray before = fileBytes(path());
    const std::optional<qint64> room = suite->storageRoom();
    ASSERT_TRUE(room);
    EXPECT_EQ(*room, kLimit - before.size());

    const Value tooLarge = ValueList(2, QString(int(kLimit / 2), u'x'));
    // The estimate a caller checks first tells the same.
    EXPECT_GT(storedSizeOf(tooLarge, 1), *room);
    suite->setValue(QStringLiteral("large"), tooLarge);
    {
        test::CapturedMessages messages;
        EXPECT_FALSE(suite->flush());
        scheduler_.advance(PlistSettingsSuite::kMaxRetryDelay * 2);
    }
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_TRUE(suite->hasPendingChanges());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, SettingsSaveNotice::Kind::Deferred);
    EXPECT_TRUE(notices.front().reason.contains(QStringLiteral("read back"))) << notices.front().reason.toStdString();

    // A later change that makes it fit is saved with it, and the file reads back whole.
    const Value fits = ValueList(2, QString(int(kLimit / 4), u'x'));
    suite->setValue(QStringLiteral("large"), fits);
    EXPECT_TRUE(suite->flush());
    EXPECT_LE(fileBytes(path()).size(), kLimit);
    EXPECT_EQ(openLimited()->values(),
              (Dictionary{{QStringLiteral("small"), QStringLiteral("kept")}, {QStringLiteral("large"), fits}}));
    // The estimate of what a value adds is exact for such values.
    EXPECT_EQ(fileBytes(path()).size() - before.size(), storedSizeOf(fits, 1) + qint64(sizeof("\t<key>large</key>\n") - 1));
}

TEST_F(PlistSettings, PathThatIsNotASmallRegularFileIsRefusedWithoutReading)
{
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"link to /dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), path()); }},
        {"FIFO", [&] { return ::mkfifo(QFile::encodeName(path()).constData(), 0600) == 0; }},
        {"folder", [&] { return QDir().mkdir(path()); }},
        {"sparse file over 256 MB",
         [&] { return writeFileBytes(path(), {}) && ::truncate(QFile::encodeName(path()).constData(), 300 << 20) == 0; }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(make());
        test::CapturedMessages messages;
        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->keptAsidePath.isEmpty());
        suite->setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
        ASSERT_TRUE(suite->flush());
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("Version"), QStringLiteral("1.0")}}));
    }
}

TEST_F(PlistSettings, FileThatBecomesUnreadableIsKeptAsideBeforeTheNextSave)
{
    auto suite = open();
    suite->setValue(QStringLiteral("SavedWorkFlows"), ValueList{sampleWorkflow(QStringLiteral("A"))});
    ASSERT_TRUE(suite->flush());
    writeFile("<plist><dict><key>broken");

    suite->setValue(QStringLiteral("Version"), QStringLiteral("2"));
    ASSERT_TRUE(suite->flush());
    const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(fileBytes(report->keptAsidePath), QByteArray("<plist><dict><key>broken"));
    // Everything this suite knew is written again, nothing is lost.
    EXPECT_EQ(open()->values().size(), 2u);
}

TEST_F(PlistSettings, ReadOnlySuiteWritesNothing)
{
    writeFile(plist("<key>SavedWorkFlows</key><array/><key>apiKey</key><string>k</string>"));
    const QByteArray before = fileBytes(path());
    const QDateTime modified = QFileInfo(path()).lastModified();
    {
        auto suite = openReadOnly();
        EXPECT_TRUE(suite->isReadOnly());
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Loaded);
        suite->setValue(QStringLiteral("SavedWorkFlows"), ValueList{1});
        suite->removeValue(QStringLiteral("apiKey"));
        // Changes are visible in memory only.
        EXPECT_EQ(suite->value(QStringLiteral("SavedWorkFlows")), Value(ValueList{1}));
        EXPECT_FALSE(suite->contains(QStringLiteral("apiKey")));
        suite->synchronize();
        EXPECT_TRUE(suite->flush());
    }
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_EQ(QFileInfo(path()).lastModified(), modified);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("group.plist")});

    // An unreadable file is reported but not moved.
    writeFile("broken");
    auto suite = openReadOnly();
    EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
    const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->keptAsidePath.isEmpty());
    EXPECT_EQ(fileBytes(path()), QByteArray("broken"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("group.plist")});

    // Nor does it create a folder that is missing.
    QDir(folder()).removeRecursively();
    openReadOnly()->setValue(QStringLiteral("k"), 1);
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// Another writer holds the lock (stopped mid-save, say): nothing may be lost, nothing is written
// under its feet.
class PlistSettingsLockedOut : public PlistSettings {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(holder_.tryLock(0));
    }
    std::unique_ptr<PlistSettingsSuite> openImpatient()
    {
        auto suite = std::make_unique<PlistSettingsSuite>(
            path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .lockWait = 10ms, .writeOnSchedulerThread = true});
        suite->setSaveNoticeHandler([this](const SettingsSaveNotice& notice) { notices_.push_back(notice); });
        return suite;
    }
    QStringList sideFiles() const
    {
        return QDir(folder()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files | QDir::Hidden);
    }

    QLockFile holder_{path() + QStringLiteral(".lock")};
    std::vector<SettingsSaveNotice> notices_;
};

TEST_F(PlistSettingsLockedOut, ChangesWaitAndAreRetriedWithGrowingDelaysUntilTheLockIsFree)
{
    auto suite = openImpatient();
    suite->setValue(QStringLiteral("fontSize"), 18);
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_TRUE(suite->hasPendingChanges());
    EXPECT_FALSE(QFileInfo::exists(path()));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, SettingsSaveNotice::Kind::Deferred);
    EXPECT_EQ(notices_[0].path, path());

    // Retries after 1 s, then 2 s more, then 4 s more; the user is told once.
    scheduler_.advance(1s);
    scheduler_.advance(2s);
    EXPECT_TRUE(suite->hasPendingChanges());
    EXPECT_EQ(scheduler_.pendingCount(), 1u);
    scheduler_.advance(4s - 1ms);
    holder_.unlock();
    scheduler_.advance(1ms);
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(openReadOnly()->integerValue(QStringLiteral("fontSize")), 18);
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_EQ(scheduler_.pendingCount(), 0u);

    // A new run of failures is told again.
    ASSERT_TRUE(holder_.tryLock(0));
    suite->setValue(QStringLiteral("fontSize"), 20);
    EXPECT_FALSE(suite->flush());
    EXPECT_EQ(notices_.size(), 2u);
}

TEST_F(PlistSettingsLockedOut, ChangesStillLockedOutAtQuitAreTakenBackByTheNextStart)
{
    writeFile(plist("<key>gone</key><string>x</string><key>kept</key><integer>1</integer>"));
    {
        auto suite = openImpatient();
        suite->setValue(QStringLiteral("SavedInputString"), QStringLiteral("draft"));
        suite->removeValue(QStringLiteral("gone"));
    }
    const QStringList sides = sideFiles();
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(mode(folder() + u'/' + sides.front()), mode_t(0600));

    // A reader sees the changes at once and leaves the side file alone.
    {
        auto reader = openReadOnly();
        EXPECT_EQ(reader->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
        EXPECT_FALSE(reader->contains(QStringLiteral("gone")));
    }
    EXPECT_EQ(sideFiles(), sides);

    // The next start takes them back, says so, and saves them once the lock is free.
    holder_.unlock();
    notices_.clear();
    auto next = openImpatient();
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, SettingsSaveNotice::Kind::Recovered);
    EXPECT_EQ(next->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_FALSE(next->hasPendingChanges());
    EXPECT_TRUE(sideFiles().isEmpty());
    auto reader = openReadOnly();
    EXPECT_EQ(reader->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    EXPECT_FALSE(reader->contains(QStringLiteral("gone")));
    EXPECT_EQ(reader->integerValue(QStringLiteral("kept")), 1);
}

// The app's suites are never destroyed (the shared manager holds them to the end): quitting keeps
// what it cannot save by itself, once, and the next start takes it back.
TEST_F(PlistSettingsLockedOut, QuittingKeepsWhatItCannotSaveThoughTheSuiteLivesOn)
{
    auto suite = openImpatient();
    suite->setValue(QStringLiteral("SavedInputString"), QStringLiteral("draft"));
    EXPECT_TRUE(suite->saveBeforeQuit());
    EXPECT_EQ(sideFiles().size(), 1);
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(openReadOnly()->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    suite.reset();
    EXPECT_EQ(sideFiles().size(), 1);

    holder_.unlock();
    auto next = openImpatient();
    EXPECT_EQ(next->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    EXPECT_TRUE(next->flush());
    EXPECT_TRUE(sideFiles().isEmpty());
}

TEST_F(PlistSettings, QuittingTellsWhenChangesCanBeKeptNeitherWay)
{
    auto suite = open();
    suite->setValue(QStringLiteral("SavedInputString"), QStringLiteral("draft"));
    // A file where the settings folder should be: neither the settings nor a side file can be written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder()).absolutePath()));
    ASSERT_TRUE(writeFileBytes(folder(), "not a folder"));
    test::CapturedMessages messages;
    EXPECT_FALSE(suite->saveBeforeQuit());
    EXPECT_TRUE(suite->hasPendingChanges());
}

// Delayed saves as the app makes them: the scheduler only hands them to the suite's writer thread.
class PlistSettingsWriter : public PlistSettingsLockedOut {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
    std::unique_ptr<PlistSettingsSuite> openWriting(std::chrono::milliseconds lockWait)
    {
        return std::make_unique<PlistSettingsSuite>(path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .lockWait = lockWait});
    }
    static void waitUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(condition());
    }
};

TEST_F(PlistSettingsWriter, WritesScheduledSavesOfSharedListsOnItsOwnThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    auto suite = openWriting(PlistSettingsSuite::kDefaultLockWait);
    const auto entry = std::make_shared<const ListEntry>(Value(sampleWorkflow(QStringLiteral("A"))));
    std::atomic<bool> madeOnMainThread = false;
    const auto made = std::make_shared<const ListEntry>([&] {
        madeOnMainThread = std::this_thread::get_id() == mainThread;
        return Value(sampleWorkflow(QStringLiteral("B")));
    });
    suite->setSharedList(QStringLiteral("SavedWorkFlows"), {entry, nullptr, made, entry});
    suite->setValue(QStringLiteral("Version"), QStringLiteral("1"));
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    waitUntil([&] { return !suite->hasPendingChanges(); });
    EXPECT_FALSE(madeOnMainThread);
    const Value list(ValueList{entry->value(), sampleWorkflow(QStringLiteral("B")), entry->value()});
    EXPECT_EQ(suite->value(QStringLiteral("SavedWorkFlows")), list);
    EXPECT_EQ(openReadOnly()->values(), (Dictionary{{QStringLiteral("SavedWorkFlows"), list}, {QStringLiteral("Version"), QStringLiteral("1")}}));
}

// Quitting waits for the save being written, then writes what came after it; what still cannot be
// written goes into the side file, which the next start takes back.
TEST_F(PlistSettingsWriter, QuittingFinishesTheSaveInFlightOrKeepsItInTheSideFile)
{
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(holder_.tryLock(0));
        auto suite = openWriting(released ? 10s : 10ms);
        suite->setValue(QStringLiteral("first"), 1);
        // The writer takes this save and waits for the lock.
        scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
        suite->setValue(QStringLiteral("second"), 2);
        std::thread otherProcess([&] {
            if (released) {
                std::this_thread::sleep_for(100ms);
                holder_.unlock();
            }
        });
        EXPECT_TRUE(suite->saveBeforeQuit());
        otherProcess.join();
        EXPECT_FALSE(suite->hasPendingChanges());
        EXPECT_EQ(sideFiles().size(), released ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(path()), released);
        suite.reset();
        if (!released)
            holder_.unlock();
        auto next = openReadOnly();
        EXPECT_EQ(next->integerValue(QStringLiteral("first")), 1);
        EXPECT_EQ(next->integerValue(QStringLiteral("second")), 2);
    }
}

TEST(SettingsLocation, FollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString home = QDir::homePath() + QStringLiteral("/.config/quillery");
    const std::pair<const char*, QString> cases[] = {
        {"/tmp/xdg", QStringLiteral("/tmp/xdg/quillery")},
        {"/tmp/xdg/", QStringLiteral("/tmp/xdg/quillery")},
        {"", home},
        {"relative/dir", home}, // only absolute paths count
    };
    for (const auto& [value, folder] : cases) {
        SCOPED_TRACE(value);
        qputenv("XDG_CONFIG_HOME", value);
        const SettingsLocation location = SettingsLocation::fromEnvironment();
        EXPECT_EQ(location.folder, folder);
        EXPECT_EQ(location.standardSuitePath(), folder + QStringLiteral("/standard.plist"));
        EXPECT_EQ(location.groupSuitePath(), folder + QStringLiteral("/group.plist"));
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}
