#include "../PlistSettingsFixture.h"

#include "tests/support/BinaryPlists.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace quillery;
using quillery::test::fileBytes;
using quillery::test::PlistSettings;
using quillery::test::writeFileBytes;

namespace {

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

} // namespace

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

// The library copies a shared object for every reference to it: a file that would stand for far
// more values than its size, or more bytes than the reader takes, is refused before it is parsed.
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
        // Writers store an equal text once: what it stands for is bounded by what the reader takes
        // in a file, not by the file's size.
        {"a 20,000-unit text named 100 times", binaryPlistSharingText(20000, 100),
         Dictionary{{QStringLiteral("k"), ValueList(100, QString(20000, u'x'))}}},
        {"a 64 KB text named 200 times", binaryPlistSharingText(65536, 200),
         Dictionary{{QStringLiteral("k"), ValueList(200, QString(65536, u'x'))}}},
        {"a 64 KB text named 60,000 times", binaryPlistSharingText(65536, 60000), std::nullopt},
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
