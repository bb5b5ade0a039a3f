/*
 * Tests CSVRowDecoder, which turns the current row of a CSVReader into records:
 * decoder.decode<T>(reader) calls T's static decode with a Decoder, and that pulls fields through
 * keyed or single-value containers. The helpers build a reader already standing on its first data
 * row, wrap one field as the column "v", and catch the DecodingError so that its kind, coding path
 * and message can be checked. The tests cover nested records, missing and empty fields, positional
 * keys without a header, the parsing of numbers, bools, dates, Base64, URLs and decimals, custom
 * strategies, and the containers CSV cannot give.
 */
#include "formats/csv/CSVRowDecoder.h"

#include <unicode/smpdtfmt.h>

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillery;
using namespace quillery::csv;

namespace {

// Names a header column, or a position when it has an index.
struct Key {
    // The header column this key names; it is used only when index is empty.
    QString name;
    std::optional<int> index;

    // The text that path() reads from each coding path step: an index of 3 gives "3", otherwise
    // the name.
    QString stringValue() const { return index ? QString::number(*index) : name; }
    std::optional<int> intValue() const { return index; }
    // Header cells starting with '_' make no key, so the header "a,_b" yields one key in allKeys
    // (see PositionsWithoutHeader).
    static std::optional<Key> fromStringValue(const QString& name)
    {
        if (name.startsWith(u'_'))
            return std::nullopt;
        return Key{name, std::nullopt};
    }
};

// A key by name alone, for lookups through the header row.
Key key(const char16_t* name) { return {QString::fromUtf16(name), std::nullopt}; }

struct Address {
    static constexpr const char* typeName = "Address";
    QString street;
    std::optional<QString> city;

    // street is required and city is optional; both come from the same row's columns, since a
    // nested record has no row of its own.
    static Address decode(Decoder& decoder)
    {
        KeyedContainer<Key> fields = decoder.container<Key>();
        return {fields.decode<QString>(key(u"street")), fields.decodeIfPresent<QString>(key(u"city"))};
    }
};

struct Person {
    QString name;
    std::optional<qint64> age;
    std::optional<Address> address;

    // age uses decodeIfPresent, so an empty field gives nullopt rather than an error; address is
    // decoded from the same row only when its own field is not empty.
    static Person decode(Decoder& decoder)
    {
        KeyedContainer<Key> fields = decoder.container<Key>();
        return {fields.decode<QString>(key(u"name")), fields.decodeIfPresent<qint64>(key(u"age")),
                fields.decodeIfPresent<Address>(key(u"address"))};
    }
};

// One value of the column "v".
template <typename T>
struct One {
    T value;
    // Reads the column "v", the header that decodedValue and decodingError write.
    static One decode(Decoder& decoder) { return {decoder.container<Key>().template decode<T>(key(u"v"))}; }
};

// A reader on the first data row of the text (read with a header row unless told otherwise).
CSVReader readerOnFirstRow(const QString& text, bool hasHeaderRow = true)
{
    // Only hasHeaderRow is set; the delimiter and every other setting keep their defaults.
    CSVReader::Configuration configuration;
    configuration.hasHeaderRow = hasHeaderRow;
    CSVResult<CSVReader> reader = CSVReader::fromString(text, configuration);
    EXPECT_FALSE(reader.hasError());
    // next() moves onto the first data row, so the decoder finds a current row; take() then moves
    // the reader out of its result.
    EXPECT_TRUE(reader->next());
    return reader.take();
}

template <typename T>
T decodedValue(const QString& field, const CSVRowDecoder& decoder = {})
{
    // Quoted, so that any text is one field.
    const QString text = u"v\n\""_qs + QString(field).replace(u'"', u"\"\""_qs) + u'"';
    return decoder.decode<One<T>>(readerOnFirstRow(text)).value;
}

// The error that decoding the field as T throws.
template <typename T>
DecodingError decodingError(const QString& field, const CSVRowDecoder& decoder = {})
{
    // Only DecodingError is caught here; any other exception, such as one thrown by a custom date
    // strategy, passes through to the test.
    try {
        decodedValue<T>(field, decoder);
    } catch (const DecodingError& error) {
        return error;
    }
    // With no error thrown, the test fails and a dataCorrupted error with an empty path is
    // returned, so the caller's own checks still run.
    ADD_FAILURE() << "no error for " << field.toStdString();
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, QString());
}

template <typename Record>
DecodingError recordError(const CSVReader& reader, const CSVRowDecoder& decoder = {})
{
    try {
        decoder.decode<Record>(reader);
    } catch (const DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, QString());
}

// Turns the coding path into plain strings so that whole paths compare with EXPECT_EQ.
std::vector<QString> path(const DecodingError& error)
{
    std::vector<QString> names;
    for (const CodingPathKey& step : error.codingPath())
        names.push_back(step.stringValue);
    return names;
}

} // namespace

TEST(CSVRowDecoder, RecordsReadTheirKeys)
{
    const CSVRowDecoder decoder;
    // The address field "x" is not empty, so the nested Address is decoded from the street and
    // city columns of this same row.
    const CSVReader reader = readerOnFirstRow(u"name,age,address,street,city\nAnn,,x,Main St,Rome"_qs);
    const Person ann = decoder.decode<Person>(reader);
    EXPECT_EQ(ann.name, u"Ann"_qs);
    EXPECT_EQ(ann.age, std::nullopt); // empty field: null
    ASSERT_TRUE(ann.address);
    EXPECT_EQ(ann.address->street, u"Main St"_qs);
    EXPECT_EQ(ann.address->city, u"Rome"_qs);

    // The nested record is read only when its own key's field is not empty.
    const Person bob = decoder.decode<Person>(readerOnFirstRow(u"name,age,address,street\nBob,+42,,Main St"_qs));
    EXPECT_EQ(bob.age, 42);
    EXPECT_FALSE(bob.address);

    // Its errors carry the outer key in their path.
    const DecodingError error = recordError<Person>(readerOnFirstRow(u"name,address,street\nCy,x,"_qs));
    EXPECT_EQ(error.kind(), DecodingError::Kind::valueNotFound);
    EXPECT_EQ(path(error), (std::vector<QString>{u"address"_qs, u"street"_qs}));
    EXPECT_EQ(error.debugDescription(), u"Expected String value but found null instead."_qs);
}

TEST(CSVRowDecoder, MissingAndEmptyFields)
{
    // The row "Ann," has two fields while the header has three, so city lies beyond the row.
    const CSVReader reader = readerOnFirstRow(u"name,age,city\nAnn,"_qs);

    // "v" is not a header column: keyNotFound, raised at the top container, so the path is empty
    // and the key shows only in the message.
    DecodingError error = recordError<One<qint64>>(reader);
    EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
    EXPECT_TRUE(error.codingPath().empty());
    EXPECT_EQ(error.debugDescription(),
              u"No value associated with key CodingKeys(stringValue: \"v\", intValue: nil) (\"v\")."_qs);

    Decoder decoder(reader, {});
    KeyedContainer<Key> fields = decoder.container<Key>();
    // A column beyond the row reads as an empty field.
    EXPECT_TRUE(fields.contains(key(u"city")));
    EXPECT_TRUE(fields.decodeNil(key(u"city")));
    EXPECT_EQ(fields.decodeIfPresent<QString>(key(u"city")), std::nullopt);
    // zip is no header column, yet decodeIfPresent gives nullopt rather than throwing.
    EXPECT_EQ(fields.decodeIfPresent<QString>(key(u"zip")), std::nullopt);
    try {
        // The age field is empty: valueNotFound names Int64 as the type and carries the path age.
        fields.decode<qint64>(key(u"age"));
        ADD_FAILURE();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::valueNotFound);
        EXPECT_EQ(e.typeName(), u"Int64"_qs);
        EXPECT_EQ(path(e), std::vector<QString>{u"age"_qs});
    }
    // The decoder's own path stays empty after the failed decode; the key age went only into the
    // error's path.
    EXPECT_TRUE(decoder.codingPath().empty());
    // allKeys counts header cells, three here, whatever the length of the row.
    EXPECT_EQ(fields.allKeys().size(), 3u);
}

TEST(CSVRowDecoder, PositionsWithoutHeader)
{
    // Without a header, names find nothing and keys go by index from zero: index 1 is "_b", index
    // 2 lies past the two fields and is absent, unlike a short row under a header.
    const CSVReader reader = readerOnFirstRow(u"a,_b"_qs, false);
    Decoder decoder(reader, {});
    KeyedContainer<Key> fields = decoder.container<Key>();
    EXPECT_TRUE(fields.allKeys().empty());
    EXPECT_FALSE(fields.contains(key(u"a")));
    EXPECT_TRUE(fields.contains(Key{QString(), 1}));
    EXPECT_FALSE(fields.contains(Key{QString(), 2}));
    EXPECT_EQ(fields.decode<QString>(Key{QString(), 1}), u"_b"_qs);

    // Header cells that are no key of the type are left out of allKeys.
    const CSVReader headed = readerOnFirstRow(u"a,_b\n1,2"_qs);
    Decoder headedDecoder(headed, {});
    EXPECT_EQ(headedDecoder.container<Key>().allKeys().size(), 1u);
}

TEST(CSVRowDecoder, Numbers)
{
    // A leading plus is accepted, and each type takes its full range: the lowest qint64, -128 for
    // int8, and the highest quint64; "-0" reads as 0 even as unsigned.
    EXPECT_EQ(decodedValue<qint64>(u"+42"_qs), 42);
    EXPECT_EQ(decodedValue<qint64>(u"-9223372036854775808"_qs), std::numeric_limits<qint64>::min());
    EXPECT_EQ(decodedValue<std::int8_t>(u"-128"_qs), -128);
    EXPECT_EQ(decodedValue<quint64>(u"-0"_qs), 0u);
    EXPECT_EQ(decodedValue<quint64>(u"18446744073709551615"_qs), std::numeric_limits<quint64>::max());
    EXPECT_EQ(decodedValue<double>(u"1e3"_qs), 1000.0);
    // Hexadecimal floats work: -0x1p3 is -1 times 2 to the 3rd, so -8.
    EXPECT_EQ(decodedValue<double>(u"-0x1p3"_qs), -8.0);
    EXPECT_TRUE(std::isinf(decodedValue<double>(u"-Infinity"_qs)));
    EXPECT_TRUE(std::isnan(decodedValue<float>(u"nan"_qs)));
    EXPECT_EQ(decodedValue<float>(u"2.5"_qs), 2.5f);

    // Each case must fail as typeMismatch with the path v: blanks are not trimmed, non-ASCII
    // digits, values out of the type's range, a lone sign and a decimal comma are refused, and a
    // bool takes only the lowercase "true" of the forms shown.
    const struct {
        const char16_t* field;
        DecodingError (*decode)(const QString&, const CSVRowDecoder&);
        const char16_t* message;
    } mismatches[] = {
        {u" 42", decodingError<qint64>, u"Expected to decode Int64 but found  42 instead."},
        {u"42 ", decodingError<qint64>, u"Expected to decode Int64 but found 42  instead."},
        {u"4.0", decodingError<qint64>, u"Expected to decode Int64 but found 4.0 instead."},
        {u"\u0664\u0662", decodingError<qint64>, u"Expected to decode Int64 but found \u0664\u0662 instead."},
        {u"300", decodingError<std::int8_t>, u"Expected to decode Int8 but found 300 instead."},
        {u"300", decodingError<std::uint8_t>, u"Expected to decode UInt8 but found 300 instead."},
        {u"-1", decodingError<quint32>, u"Expected to decode UInt32 but found -1 instead."},
        {u"18446744073709551616", decodingError<quint64>, u"Expected to decode UInt64 but found 18446744073709551616 instead."},
        {u"+", decodingError<qint64>, u"Expected to decode Int64 but found + instead."},
        {u"1,5", decodingError<double>, u"Expected to decode Double but found 1,5 instead."},
        {u" 1", decodingError<double>, u"Expected to decode Double but found  1 instead."},
        {u"1 ", decodingError<float>, u"Expected to decode Float but found 1  instead."},
        {u"TRUE", decodingError<bool>, u"Expected to decode Bool but found TRUE instead."},
        {u"True", decodingError<bool>, u"Expected to decode Bool but found True instead."},
        {u"1", decodingError<bool>, u"Expected to decode Bool but found 1 instead."},
        {u"yes", decodingError<bool>, u"Expected to decode Bool but found yes instead."},
    };
    for (const auto& m : mismatches) {
        const DecodingError error = m.decode(QString::fromUtf16(m.field), {});
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch) << QString::fromUtf16(m.field).toStdString();
        EXPECT_EQ(error.debugDescription(), QString::fromUtf16(m.message));
        EXPECT_EQ(path(error), std::vector<QString>{u"v"_qs});
    }
    EXPECT_TRUE(decodedValue<bool>(u"true"_qs));
}

TEST(CSVRowDecoder, Dates)
{
    CSVRowDecoder decoder;
    const QDateTime noon(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
    // The default strategy counts seconds from the reference instant written out here, so 0.5
    // lands 500 ms after it.
    EXPECT_EQ(decodedValue<QDateTime>(u"0.5"_qs, decoder),
              QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 500), QTimeZone::utc()));

    decoder.dateDecodingStrategy = DateDecodingStrategy::Kind::millisecondsSince1970;
    // 1500 read as milliseconds since 1970 is 1500 ms after the epoch.
    EXPECT_EQ(decodedValue<QDateTime>(u"1500"_qs, decoder).toMSecsSinceEpoch(), 1500);
    decoder.dateDecodingStrategy = DateDecodingStrategy::Kind::secondsSince1970;
    EXPECT_EQ(decodedValue<QDateTime>(u"1e300"_qs.isEmpty() ? u""_qs : u"-1.5"_qs, decoder).toMSecsSinceEpoch(), -1500);
    // 1e300 seconds cannot become a date, which is a typeMismatch; a non-number fails while
    // parsing the Double, so its message names Double.
    EXPECT_EQ(decodingError<QDateTime>(u"1e300"_qs, decoder).kind(), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodingError<QDateTime>(u"soon"_qs, decoder).debugDescription(),
              u"Expected to decode Double but found soon instead."_qs);

    decoder.dateDecodingStrategy = DateDecodingStrategy::Kind::iso8601;
    EXPECT_EQ(decodedValue<QDateTime>(u"2024-03-01T12:00:00Z"_qs, decoder), noon);
    // The offset is applied: 13:30 at +01:30 is the same instant as 12:00 in UTC.
    EXPECT_EQ(decodedValue<QDateTime>(u"2024-03-01T13:30:00+01:30"_qs, decoder), noon);
    // Each of these must give dataCorrupted: a date alone, fractional seconds, a day the month
    // lacks, a space for T, no zone, hour 24, and an offset without a colon.
    for (const char16_t* bad : {u"2024-03-01", u"2024-03-01T12:00:00.5Z", u"2024-02-30T12:00:00Z",
                                u"2024-03-01 12:00:00Z", u"2024-03-01T12:00:00", u"2024-03-01T24:00:00Z",
                                u"2024-03-01T12:00:00+0100"}) {
        const DecodingError error = decodingError<QDateTime>(QString::fromUtf16(bad), decoder);
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << QString::fromUtf16(bad).toStdString();
        EXPECT_EQ(error.debugDescription(), u"Expected date string to be ISO8601-formatted."_qs);
    }

    UErrorCode status = U_ZERO_ERROR;
    // A root-locale ICU pattern set to GMT, so the parsed wall time 12:00 equals the UTC noon
    // above; status is checked once the format is built.
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm"), icu::Locale::getRoot(), status);
    format.setTimeZone(*icu::TimeZone::getGMT());
    ASSERT_TRUE(U_SUCCESS(status));
    decoder.dateDecodingStrategy = DateDecodingStrategy::formatted(format);
    EXPECT_EQ(decodedValue<QDateTime>(u"2024-03-01 12:00"_qs, decoder), noon);
    // Trailing text and a month of 13 both fail with the formatter message.
    for (const char16_t* bad : {u"2024-03-01 12:00 and more", u"2024-13-01 12:00"})
        EXPECT_EQ(decodingError<QDateTime>(QString::fromUtf16(bad), decoder).debugDescription(),
                  u"Date string does not match format expected by formatter."_qs);

    // The closure's result is used as it is, and its exceptions reach the caller unwrapped, which
    // is why EXPECT_THROW looks for runtime_error and not for DecodingError.
    decoder.dateDecodingStrategy = DateDecodingStrategy::custom([&](const QString& text) -> QDateTime {
        if (text == u"now")
            return noon;
        throw std::runtime_error("custom failure");
    });
    EXPECT_EQ(decodedValue<QDateTime>(u"now"_qs, decoder), noon);
    EXPECT_THROW(decodedValue<QDateTime>(u"later"_qs, decoder), std::runtime_error);
}

TEST(CSVRowDecoder, DataUrlsAndDecimals)
{
    // "aGk=" is "hi"; a missing pad, an inner blank, a trailing newline or a pad in the middle
    // each fail.
    EXPECT_EQ(decodedValue<QByteArray>(u"aGk="_qs), "hi");
    for (const char16_t* bad : {u"aGk", u"aG k=", u"aGk=\n", u"a=Gk"})
        EXPECT_EQ(decodingError<QByteArray>(QString::fromUtf16(bad)).debugDescription(),
                  u"Encountered Data is not valid Base64."_qs);

    EXPECT_EQ(decodedValue<QUrl>(u"https://example.org/a?b=1"_qs), QUrl(u"https://example.org/a?b=1"_qs));
    // A space in the host makes the URL string invalid.
    EXPECT_EQ(decodingError<QUrl>(u"http://exa mple.org"_qs).debugDescription(), u"Invalid URL string."_qs);

    // Decimals come back in a normal form: leading and trailing zeros go, the exponent is applied
    // (0.005), equal values compare equal (15e2 and 1500.000), and negative zero prints as "0".
    EXPECT_EQ(decodedValue<Decimal>(u"-012.50"_qs).toString(), u"-12.5"_qs);
    EXPECT_EQ(decodedValue<Decimal>(u".5e-2"_qs).toString(), u"0.005"_qs);
    EXPECT_EQ(decodedValue<Decimal>(u"15e2"_qs), decodedValue<Decimal>(u"1500.000"_qs));
    EXPECT_EQ(decodedValue<Decimal>(u"-0.0"_qs).toString(), u"0"_qs);
    // Refused: a decimal comma, a leading blank, a bare dot, an exponent with no digits, a doubled
    // sign, and a 41-digit number.
    for (const char16_t* bad : {u"1,5", u" 1", u".", u"1e", u"--1", u"12345678901234567890123456789012345678901"})
        EXPECT_EQ(decodingError<Decimal>(QString::fromUtf16(bad)).debugDescription(), u"Invalid Decimal string."_qs)
            << QString::fromUtf16(bad).toStdString();
}

TEST(CSVRowDecoder, StrategiesAndSingleValues)
{
    CSVRowDecoder decoder;
    // With these strategies "NA" reads as null and only "yes" reads as true.
    decoder.nilDecodingStrategy = NilDecodingStrategy::custom([](const QString& text) { return text == u"NA"; });
    decoder.boolDecodingStrategy = BoolDecodingStrategy::custom([](const QString& text) { return text == u"yes"; });
    EXPECT_TRUE(decodedValue<bool>(u"yes"_qs, decoder));

    const CSVReader reader = readerOnFirstRow(u"name,age\n,NA"_qs);
    // An empty String field has no value, whatever the nil strategy says.
    DecodingError error = recordError<Person>(reader, decoder);
    EXPECT_EQ(error.kind(), DecodingError::Kind::valueNotFound);
    EXPECT_EQ(path(error), std::vector<QString>{u"name"_qs});

    // The single-value container reads the field of the last key of the path.
    struct Age {
        qint64 years;
        // The single-value container reads the field of the last key in the path.
        static Age decode(Decoder& d) { return {d.singleValueContainer().decode<qint64>()}; }
    };
    struct Holder {
        std::optional<Age> age;
        static Holder decode(Decoder& d) { return {d.container<Key>().decodeIfPresent<Age>(key(u"age"))}; }
    };
    EXPECT_FALSE(decoder.decode<Holder>(reader).age); // "NA" is null
    // Under the key age the single value is that column's field, 7.
    EXPECT_EQ(decoder.decode<Holder>(readerOnFirstRow(u"age\n7"_qs)).age->years, 7);

    // At the top level there is no field: no value.
    error = recordError<Age>(reader, decoder);
    // The top-level path has no key, so there is no field and the message reports a null value.
    EXPECT_EQ(error.kind(), DecodingError::Kind::valueNotFound);
    EXPECT_EQ(error.debugDescription(), u"Expected Int64 but found null value instead."_qs);

    struct Nested {
        static Nested decode(Decoder& d)
        {
            d.container<Key>().nestedContainer(key(u"age"));
        }
    };
    // Asking for a nested container throws with this message; Unkeyed below fails in the same way,
    // its message reporting a null value.
    EXPECT_EQ(recordError<Nested>(reader).debugDescription(), u"nestedContainer(...) CSV does not support nested values"_qs);
    struct Unkeyed {
        static Unkeyed decode(Decoder& d) { d.unkeyedContainer(); }
    };
    EXPECT_EQ(recordError<Unkeyed>(reader).debugDescription(),
              u"Cannot get unkeyed decoding container -- found null value instead."_qs);
}
