/*
 * Checks the streaming workflow shard reader against the whole-file `readWorkflowShard` overload.
 * Shards are built with `writeWorkflowShard` from generated records, then spliced, cut or altered
 * byte by byte into many shapes. For each shape, the whole-file verdict is checked against a list
 * of accepted shapes. The streaming reader must then agree with it when fed in pieces of 1, 5 and
 * `kPieceBytes` bytes. Further tests cover how oversized records are skipped, the memory budget,
 * records handed out one at a time with their list index, and a read error partway through.
 */
#include "sync/ShardReader.h"
#include "sync/SyncFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace quillery;

namespace {

// The device every shard is written for and read as; swapping its bytes for `kOther`'s gives the
// "another device" case.
const QString kDevice = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
// Maker of every generated record and the second editor in each lineage that `record` builds.
const QString kOther = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");

// Builds record `n` so that cases can find its text: `n`=1 gives row suffix "01", date
// 1700000000001 and stamp [1700000000124,1], which the replacements below search for.
WorkflowRecord record(int n, QString jsonString = {})
{
    // Pads `n` to two digits, so `n` must stay below 100 for the row to keep its length.
    const QString row = QStringLiteral("5F000000-0000-4000-8000-0000000000%1").arg(n, 2, 10, QLatin1Char('0'));
    // Only a default-constructed string is null, so an explicit empty literal passes through as an
    // empty text; the "without text" cases depend on this.
    if (jsonString.isNull())
        jsonString = QStringLiteral("{\"Id\":\"W%1\",\"Name\":\"x\\ny \u00fc \U0001F600\"}").arg(n);
    // Counter equals `n` and milliseconds grow with `n`, so each record's stamp is distinct.
    const Stamp stamp{1700000000123 + n, n};
    // Records of every third row were written before records carried lineages.
    const std::optional<WorkflowLineage> lineage
        = n % 3 == 0 ? std::nullopt : std::optional(WorkflowLineage{}.editedBy(kDevice, {1, 0}).editedBy(kOther, stamp));
    // Even `n` makes the record hidden, so `record(2)` is hidden and `record(1)` shown; that is
    // why only the hidden one may lack its text.
    return {row, kOther, QStringLiteral("W%1").arg(n), QStringLiteral("Name \"%1\" \u00e9\t/").arg(n), 1700000000000 + n,
            n % 2 == 0, jsonString, stamp, lineage};
}

// Every shard in this file is written for `kDevice`.
QByteArray shard(std::vector<WorkflowRecord> records) { return writeWorkflowShard(kDevice, records); }

// The opening of a shard with its object left unclosed; the tests take it to be the exact prefix
// the writer emits and cut it off with `mid(head.size())`.
QByteArray header() { return "{\"format\":\"quillery-workflows\",\"version\":1,\"device\":\"" + kDevice.toUtf8() + "\""; }

// The streaming reader must come to the whole-file reader's verdict and records, whatever the size
// of the pieces the file arrives in.
void expectSameAsWholeFile(const QByteArray& data, const std::string& what)
{
    // A null optional is the whole-file reader's refusal; the streaming reader must refuse exactly
    // then.
    const std::optional<std::vector<WorkflowRecord>> whole = readWorkflowShard(QByteArrayView(data), kDevice);
    // One-byte and five-byte pieces split every token, escape and UTF-8 sequence at each possible
    // point; `kPieceBytes` matches the reader's own piece size.
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), WorkflowShardReader::kPieceBytes}) {
        // Large files only in whole pieces: byte by byte they would take long for nothing more.
        if (piece < WorkflowShardReader::kPieceBytes && data.size() > WorkflowShardReader::kPieceBytes)
            continue;
        // A budget of 2^40 bytes is far larger than any test file, so accepted records are always
        // held and can be compared.
        const ShardContents streamed
            = readWorkflowShard(WorkflowShardReader::memorySource(data, piece), kDevice, qsizetype(1) << 40);
        // A failed `ASSERT` returns from this helper only; the calling test goes on with its next
        // case.
        ASSERT_EQ(streamed.accepted, whole.has_value()) << what << " in pieces of " << piece;
        if (whole) {
            // An accepted file read within budget must hand back its records.
            ASSERT_TRUE(streamed.records) << what;
            EXPECT_EQ(*streamed.records, *whole) << what << " in pieces of " << piece;
        }
    }
}

} // namespace

// Each shape is checked twice: against the expected verdict, and against the streaming reader.
TEST(ShardReader, ComesToTheWholeFileVerdictOnEveryShape)
{
    // Three records, so `record(3)` has no lineage and `record(2)` is hidden.
    const QByteArray good = shard({record(1), record(2), record(3)});
    const QByteArray head = header();
    // Everything after the header, from the comma before "records" on; `head + one` rebuilds a
    // one-record shard.
    const QByteArray one = shard({record(1)}).mid(head.size());
    // Skips the header and the opening of the records list; dropping the final two bytes, the list
    // and object closers, leaves the object text of record 7.
    const QByteArray recordText = shard({record(7)}).mid(head.size() + int(qstrlen(",\"records\":[")));
    const QByteArray firstRecord = recordText.left(recordText.size() - 2);
    // Inside the top-level object these reach 512 and 513 levels of nesting; the first is taken
    // and the second refused.
    const QByteArray deep = QByteArray(511, '[') + QByteArray(511, ']');
    const QByteArray tooDeep = QByteArray(512, '[') + QByteArray(512, ']');
    // Two "records" keys; the later, empty list is the one the verdict rests on.
    const QByteArray lastOfKeys = head + ",\"records\":[" + firstRecord + "],\"records\":[]}";
    // Case names must match the accepted set's strings exactly, or a case silently counts as
    // refused.
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"good", good},
        {"empty list", shard({})},
        {"byte order mark", "\xEF\xBB\xBF" + good},
        {"half a byte order mark", "\xEF\xBB" + good},
        {"white space around", " \n\t\r" + good + "\r\n "},
        {"trailing text", good + "x"},
        {"second value", good + "{}"},
        {"empty", ""},
        {"array", "[" + good + "]"},
        {"scalar", "1"},
        {"another device", QByteArray(good).replace(kDevice.toUtf8(), kOther.toUtf8())},
        {"device with escapes", QByteArray(good).replace("\"device\":\"0A", "\"device\":\"\\u0030A")},
        {"other format", QByteArray(good).replace("quillery-workflows", "quillery-keyvalue")},
        {"version 2", QByteArray(good).replace("\"version\":1", "\"version\":2")},
        {"version 1.0", QByteArray(good).replace("\"version\":1", "\"version\":1.0")},
        {"version 1e0", QByteArray(good).replace("\"version\":1", "\"version\":1e0")},
        {"version as text", QByteArray(good).replace("\"version\":1", "\"version\":\"1\"")},
        {"header last", "{\"records\":[" + firstRecord + "]," + head.mid(1) + "}"},
        {"header repeated, last wrong", QByteArray(good).chopped(1) + ",\"version\":3}"},
        {"header repeated, last right", QByteArray(good).replace("\"version\":1", "\"version\":9").chopped(1) + ",\"version\":1}"},
        {"records repeated, last empty", lastOfKeys},
        {"records repeated, first bad", head + ",\"records\":[1],\"records\":[" + firstRecord + "]}"},
        {"records repeated, last bad", head + ",\"records\":[" + firstRecord + "],\"records\":{}}"},
        {"no records", head + "}"},
        {"records null", head + ",\"records\":null}"},
        {"record not an object", head + ",\"records\":[" + firstRecord + ",[]]}"},
        {"unknown members anywhere", head + ",\"x\":{\"records\":[1],\"a\":[true,false,null,-0.5e-3]},\"records\":["
                                            + firstRecord.chopped(1) + ",\"extra\":{\"row\":5}}]}"},
        {"nested 512 deep", head + ",\"x\":" + deep + ",\"records\":[]}"},
        {"nested 513 deep", head + ",\"x\":" + tooDeep + ",\"records\":[]}"},
        {"field repeated, last wins", head + ",\"records\":[" + firstRecord.chopped(1) + ",\"name\":\"again\"}]}"},
        {"field repeated, last bad", head + ",\"records\":[" + firstRecord.chopped(1) + ",\"hidden\":0}]}"},
        {"stamp of three", QByteArray(good).replace("[1700000000124,1]", "[1700000000124,1,2]")},
        {"stamp of one", QByteArray(good).replace("[1700000000124,1]", "[1700000000124]")},
        {"stamp nested", QByteArray(good).replace("[1700000000124,1]", "[[1700000000124],1]")},
        {"stamp real", QByteArray(good).replace("[1700000000124,1]", "[1700000000124.0,1]")},
        {"stamp beyond 64 bits", QByteArray(good).replace("[1700000000124,1]", "[18446744073709551616,1]")},
        {"stamp unsigned", QByteArray(good).replace("[1700000000124,1]", "[9223372036854775808,1]")},
        {"date unsigned", QByteArray(good).replace("1700000000001", "18446744073709551615")},
        {"date negative", QByteArray(good).replace("1700000000001", "-1")},
        {"date smallest", QByteArray(good).replace("1700000000001", "-9223372036854775808")},
        {"date below 64 bits", QByteArray(good).replace("1700000000001", "-9223372036854775809")},
        {"date real", QByteArray(good).replace("1700000000001", "17e11")},
        {"infinite number", head + ",\"x\":1e400,\"records\":[]}"},
        {"largest double", head + ",\"x\":1.7976931348623157e308,\"records\":[]}"},
        {"just past the largest double", head + ",\"x\":1.7976931348623159e308,\"records\":[]}"},
        {"long mantissa at the edge", head + ",\"x\":0.17976931348623158" + QByteArray(900, '0') + "1e309,\"records\":[]}"},
        {"tiny number", head + ",\"x\":-1e-400,\"records\":[]}"},
        {"integer of 309 digits", head + ",\"x\":" + QByteArray(309, '9') + ",\"records\":[]}"},
        {"integer of 308 digits", head + ",\"x\":" + QByteArray(308, '9') + ",\"records\":[]}"},
        {"exponent of many digits", head + ",\"x\":0.0e99999999999999999999,\"records\":[]}"},
        {"leading zero", head + ",\"x\":01,\"records\":[]}"},
        {"bare minus", head + ",\"x\":-,\"records\":[]}"},
        {"point without digits", head + ",\"x\":1.,\"records\":[]}"},
        {"exponent without digits", head + ",\"x\":1e+,\"records\":[]}"},
        {"bad literal", head + ",\"x\":tru,\"records\":[]}"},
        {"comma before end", head + ",\"records\":[],}"},
        {"missing colon", head + ",\"records\"[]}"},
        {"key not a string", head + ",1:2,\"records\":[]}"},
        {"surrogate pair", QByteArray(good).replace("Name \\\"1", "Name \\ud83d\\ude00\\\"1")},
        {"lone high surrogate", QByteArray(good).replace("Name \\\"1", "Name \\ud83d\\\"1")},
        {"lone low surrogate", QByteArray(good).replace("Name \\\"1", "Name \\ude00\\\"1")},
        {"high surrogate then other escape", QByteArray(good).replace("Name \\\"1", "Name \\ud83d\\u0041\\\"1")},
        {"escaped NUL", QByteArray(good).replace("Name \\\"1", "Name \\u0000\\\"1")},
        {"raw control", QByteArray(good).replace("Name \\\"1", "Name \x01\\\"1")},
        {"raw DEL", QByteArray(good).replace("Name \\\"1", "Name \x7f\\\"1")},
        {"bad escape", QByteArray(good).replace("Name \\\"1", "Name \\x\\\"1")},
        {"short hex escape", QByteArray(good).replace("Name \\\"1", "Name \\u12\\\"1")},
        {"overlong UTF-8", QByteArray(good).replace("\xc3\xa9", "\xc0\xa9")},
        {"UTF-8 surrogate", QByteArray(good).replace("\xc3\xa9", "\xed\xa0\x80")},
        {"UTF-8 past U+10FFFF", QByteArray(good).replace("\xc3\xa9", "\xf4\x90\x80\x80")},
        {"cut UTF-8", QByteArray(good).replace("\xc3\xa9", "\xe2\x82")},
        {"leading U+FEFF in a name", QByteArray(good).replace("Name \\\"1", "\xEF\xBB\xBFName \\\"1")},
        {"row that is a path", QByteArray(good).replace("5F000000-0000-4000-8000-000000000001", "../../../../etc/passwd")},
        {"row far too long", QByteArray(good).replace("5F000000-0000-4000-8000-000000000001", QByteArray(300, 'A'))},
        {"key far too long", head + ",\"" + QByteArray(300, 'k') + "\":1,\"records\":[]}"},
        {"row key escaped", QByteArray(good).replace("\"row\"", "\"\\u0072ow\"")},
        {"lineage not a string", QByteArray(good).replace("\"lineage\":\"", "\"lineage\":[\"").replace(".1\"", ".1\"]")},
        {"lineage of an unknown maker", QByteArray(good).replace("\"lineage\":\"0A", "\"lineage\":\"1A")},
        {"lineage escaped", QByteArray(good).replace("\"lineage\":\"0A", "\"lineage\":\"\\u0030A")},
        {"lineage far too long", QByteArray(good).replace("\"lineage\":\"", "\"lineage\":\"" + QByteArray(80'000, ' '))},
        {"one record", head + one},
        {"stamp at the limit", QByteArray(good).replace("[1700000000124,1]", "[253402300799999,1099511627774]")},
        {"stamp with none after it", QByteArray(good).replace("[1700000000124,1]", "[253402300799999,1099511627775]")},
        {"stamp counter at its bound", QByteArray(good).replace("[1700000000124,1]", "[1700000000124,1099511627776]")},
        {"stamp beyond 9999", QByteArray(good).replace("[1700000000124,1]", "[253402300800000,1]")},
        {"lineage entry at the limit", QByteArray(good).replace("=1.0", "=253402300799999.1099511627774")},
        {"lineage entry with none after it", QByteArray(good).replace("=1.0", "=253402300799999.1099511627775")},
        {"lineage entry's counter at its bound", QByteArray(good).replace("=1.0", "=1.1099511627776")},
        {"shown record without text", shard({record(1, QStringLiteral("")), record(2)})},
        {"hidden record without text", shard({record(1), record(2, QStringLiteral(""))})},
    };
    // The shapes a shard is taken in; every other one is refused.
    const std::set<std::string> accepted{
        "good",
        "empty list",
        "byte order mark",
        "white space around",
        "device with escapes",
        "header last",
        "header repeated, last right",
        "records repeated, last empty",
        "records repeated, first bad",
        "unknown members anywhere",
        "nested 512 deep",
        "field repeated, last wins",
        "largest double",
        "long mantissa at the edge",
        "tiny number",
        "integer of 308 digits",
        "exponent of many digits",
        "surrogate pair",
        "escaped NUL",
        "raw DEL",
        "leading U+FEFF in a name",
        "key far too long",
        "row key escaped",
        "lineage escaped",
        "one record",
        "stamp at the limit",
        "lineage entry at the limit",
        "hidden record without text",
    };
    // Every case runs through both readers, whatever its verdict.
    for (const auto& c : cases) {
        // `count` is 0 or 1 because the names form a set.
        EXPECT_EQ(readWorkflowShard(QByteArrayView(c.data), kDevice).has_value(), accepted.count(c.what) == 1) << c.what;
        expectSameAsWholeFile(c.data, c.what);
    }

    // Cut anywhere, or with a byte changed anywhere.
    const QByteArray small = shard({record(1), record(2)});
    // Every proper prefix, from empty to one byte short, so each truncation point is tried.
    for (qsizetype size = 0; size < small.size(); ++size)
        expectSameAsWholeFile(small.left(size), "cut at " + std::to_string(size));
    // With seven replacement bytes per position, this reaches every token boundary, string and
    // escape of the two-record shard.
    for (qsizetype at = 0; at < small.size(); ++at) {
        for (const char c : {'"', '}', ']', '1', 'x', ' ', '\\'}) {
            QByteArray changed = small;
            changed[at] = c;
            expectSameAsWholeFile(changed, "byte " + std::to_string(at) + " as " + c);
        }
    }
}

// A record over the text limit is dropped and counted while the rest of the file is still taken.
TEST(ShardReader, SkipsRecordsTooLargeToTravelAsTheWholeFileReaderDoes)
{
    // Exactly at `kLargestRecordText` is kept; one character more is skipped, whether in the JSON
    // text or the name.
    const QString limit(kLargestRecordText, u'x');
    WorkflowRecord longName = record(3);
    longName.name = limit + u'x';
    // Oversized text together with an invalid row: since the file is still accepted, the size
    // check must decide before the row is validated.
    WorkflowRecord badRow = record(4, limit + u'x');
    // Skipped for its size before anything else is looked at, as by the whole-file reader.
    badRow.row = QStringLiteral("not a row");
    // Five records, of which the second, third and fourth are over the limit.
    const QByteArray data = shard({record(1, limit), record(2, limit + u'y'), longName, badRow, record(5)});
    expectSameAsWholeFile(data, "records at and past the limit");

    const ShardContents read = readWorkflowShard(WorkflowShardReader::memorySource(data), kDevice, qsizetype(1) << 40);
    ASSERT_TRUE(read.accepted && read.records);
    // Three skipped: `record(2)`, `longName` and `badRow`.
    EXPECT_EQ(read.skipped, 3);
    // Only the record at the limit and the last one remain, in file order.
    EXPECT_EQ(*read.records, (std::vector<WorkflowRecord>{record(1, limit), record(5)}));

    // Past the budget the records are not held, but the verdict stands.
    const ShardContents overBudget = readWorkflowShard(WorkflowShardReader::memorySource(data), kDevice, 1000);
    EXPECT_TRUE(overBudget.accepted);
    EXPECT_FALSE(overBudget.records);
}

// `next()` yields records as they are parsed, and `list()` tells which "records" list the current
// one came from, counting from 0.
TEST(ShardReader, GivesRecordsOneAtATimeWithTheirList)
{
    const QByteArray head = header();
    // Text from the list's opening bracket to the end; `chopped(1)` removes the object's closing
    // brace so the list can be spliced in twice.
    const QByteArray list = shard({record(1), record(2)}).mid(head.size() + int(qstrlen(",\"records\":")));
    const QByteArray data = head + ",\"records\":" + list.chopped(1) + ",\"records\":" + list.chopped(1) + "}";
    // Three-byte pieces make records straddle piece boundaries.
    WorkflowShardReader reader(WorkflowShardReader::memorySource(data, 3), kDevice);
    std::vector<std::pair<int, QString>> seen;
    // The loop ends on the first empty optional; only after that is `accepted()` checked.
    while (std::optional<WorkflowRecord> read = reader.next())
        seen.emplace_back(reader.list(), read->id);
    EXPECT_TRUE(reader.accepted());
    // Both lists are reported and yielded, even though the whole-file verdict uses the later one.
    EXPECT_EQ(reader.lists(), 2);
    const std::vector<std::pair<int, QString>> expected{
        {0, QStringLiteral("W1")}, {0, QStringLiteral("W2")}, {1, QStringLiteral("W1")}, {1, QStringLiteral("W2")}};
    EXPECT_EQ(seen, expected);

    // A read error is no end of file.
    int calls = 0;
    // A source takes a buffer and its capacity and returns the byte count, with a negative count
    // meaning failure.
    WorkflowShardReader failing(
        [&](char* buffer, qint64) -> qint64 {
            // The first call fills the buffer; every later call fails.
            if (calls++)
                return -1;
            // Ten bytes are only part of the header, so the failure arrives mid-object.
            std::copy_n(data.data(), 10, buffer);
            return 10;
        },
        kDevice);
    // Failure yields no record and a refusal, not an end of file followed by a verdict on what was
    // read.
    EXPECT_FALSE(failing.next());
    EXPECT_FALSE(failing.accepted());
}
