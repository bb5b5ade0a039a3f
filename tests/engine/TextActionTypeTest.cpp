/*
 * Pins the per-kind tables of TextActionType: for each raw value the display name, icon name,
 * built-in id and search keywords must equal the kExpected row exactly, trailing spaces and
 * non-ASCII characters included. Further tests require names, icons and ids to be distinct across
 * kinds, check that textActionTypeFromRaw accepts the raw values in range, refuses those outside
 * it and agrees with rawValue and allTextActionTypes, and check that the ordering operators on
 * kinds follow their display names.
 */
#include "engine/TextActionType.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quillery;

namespace {

// One row per kind; the text fields are char8_t so the table can use u8 literals, and each is
// compared whole, spaces and punctuation included.
struct KindRow {
    int raw;
    const char8_t* displayName;
    const char8_t* icon;
    // Compared as plain text; the test does not require the id to have a UUID form.
    const char8_t* builtInID;
    const char8_t* searchKeywords;
};

// Reinterprets the char8_t text as bytes and decodes it as UTF-8; the input must end in a null
// character.
QString utf8(const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }

// The tables as published, written here in UTF-8 rather than as escapes.
const KindRow kExpected[] = {
    {0, u8"Replace Text", u8"arrow.left.and.right", u8"d4603a06-ed40-11ec-8ea0-0242ac120002", u8"Replace Text"},
    {1, u8"Add Prefix", u8"arrow.right.to.line.compact", u8"d4603efc-ed40-11ec-8ea0-0242ac120002", u8"Add Prefix"},
    {2, u8"Sort Lines", u8"arrow.up.arrow.down", u8"d4604064-ed40-11ec-8ea0-0242ac120002", u8"Sort Lines"},
    {3, u8"Convert Case", u8"textformat.abc", u8"d46041a4-ed40-11ec-8ea0-0242ac120002", u8"Convert Case"},
    {4, u8"Number Lines", u8"list.number", u8"d46042e4-ed40-11ec-8ea0-0242ac120002", u8"Number Lines"},
    {5, u8"Add Suffix", u8"arrow.left.to.line.compact", u8"d4604406-ed40-11ec-8ea0-0242ac120002", u8"Add Suffix"},
    {6, u8"Remove Empty Lines", u8"minus.circle", u8"d4604528-ed40-11ec-8ea0-0242ac120002", u8"Remove Empty Lines,delete"},
    {7, u8"Remove Line Breaks", u8"minus", u8"d460464a-ed40-11ec-8ea0-0242ac120002", u8"Remove Line Breaks,delete"},
    {8, u8"Remove Multiple Spaces", u8"directcurrent", u8"d460476c-ed40-11ec-8ea0-0242ac120002", u8"Remove Multiple Spaces,delete"},
    {9, u8"Trim Lines", u8"selection.pin.in.out", u8"d4604a78-ed40-11ec-8ea0-0242ac120002", u8"Trim Lines"},
    {10, u8"Spell Out Numbers", u8"123.rectangle", u8"d4604b9a-ed40-11ec-8ea0-0242ac120002", u8"Spell Out Numbers"},
    {11, u8"Delete Lines", u8"text.badge.minus", u8"d4604cbc-ed40-11ec-8ea0-0242ac120002", u8"Delete Lines,remove"},
    {12, u8"Delete Characters", u8"delete.left", u8"d4604dde-ed40-11ec-8ea0-0242ac120002", u8"Remove Characters,delete"},
    {13, u8"Break Lines", u8"line.3.horizontal", u8"d4604eec-ed40-11ec-8ea0-0242ac120002", u8"Break Lines"},
    {14, u8"Beautify JSON ", u8"wand.and.rays.inverse", u8"d4605018-ed40-11ec-8ea0-0242ac120002", u8"Beautify JSON "},
    {15, u8"Beautify XML ", u8"wand.and.stars.inverse", u8"d4605144-ed40-11ec-8ea0-0242ac120002", u8"Beautify XML "},
    {16, u8"Insert Text", u8"text.insert", u8"308166c0-ed41-11ec-8ea0-0242ac120002", u8"Insert Text"},
    {17, u8"Filter Words", u8"magnifyingglass.circle", u8"308169c2-ed41-11ec-8ea0-0242ac120002", u8"Filter Words"},
    {18, u8"Encoder and Decoder", u8"cpu", u8"30816b02-ed41-11ec-8ea0-0242ac120002", u8"Encoder and Decoder"},
    {19, u8"Encryption", u8"lock", u8"30816c38-ed41-11ec-8ea0-0242ac120002", u8"Encryption"},
    {20, u8"Remove Duplicates", u8"square.on.square", u8"30817084-ed41-11ec-8ea0-0242ac120002", u8"Remove Duplicates,delete"},
    {21, u8"Text Statistics", u8"chart.xyaxis.line", u8"308171a6-ed41-11ec-8ea0-0242ac120002", u8"Text Statistics"},
    {22, u8"CSV to Markdown Table", u8"tablecells", u8"308172b4-ed41-11ec-8ea0-0242ac120002", u8"CSV to Markdown Table"},
    {23, u8"Text Generator", u8"note.text", u8"308174ee-ed41-11ec-8ea0-0242ac120002", u8"Random Dummy Text Generator  "},
    {24, u8"Style Text", u8"a.circle", u8"3081831c-ed41-11ec-8ea0-0242ac120002", u8"Style text Special Transformations, Circle,Circle Filled Square Square Filled Bold Italic Upside Down"},
    {25, u8"Generate QR Code", u8"qrcode", u8"x4606784-ed40-11ec-8ea0-0242ac120002", u8"Generate QR Code"},
    {26, u8"Markdown → HTML", u8"m.square", u8"308170aa-ed51-11ec-8ea0-0242ac120002", u8"markdown To Html geberate md web preview"},
    {27, u8"JSON ↔︎ YAML", u8"y.square", u8"307166c0-ed41-12ec-8ea4-0242ac120002", u8"json To yaml convert"},
    {28, u8"JSON ↔︎ CSV", u8"arrow.2.squarepath", u8"543174ee-ed41-19ec-8ea0-0242ac120002", u8"json To csv convert"},
    {29, u8"AI Conversion", u8"openai", u8"563524ee-ed41-19ec-8ea0-0432ac120002", u8"ChatGPT,AI Conversion"},
    {30, u8"XML → JSON", u8"xmlToJson", u8"10883234-ed41-11ec-8ea0-0242ac120002", u8"XML -> JSON, XML to JSON"},
    {31, u8"Shuffle Text", u8"shuffle", u8"d47351a4-ed40-11ec-8ea0-0242ac120002", u8"Shuffle Text, random"},
    {32, u8"Date Converter", u8"calendar.badge.clock", u8"d4733453-ed40-11ec-8ea0-0242ac120002", u8"Date Unix Time Converter, Epoch, date, format"},
    {33, u8"Straight ↔︎ Curly Quotes", u8"text.quote", u8"309260c0-ed41-12ec-8ea4-0242ac120002", u8"Straight <-> Curly Quotes, smart, Straighten, Educate"},
    {34, u8"Remove Diacritics", u8"e", u8"304290c0-ed41-12ec-8ea4-0242ac150002", u8"Remove Accents, diacritics"},
    {35, u8"Beautify HTML", u8"html", u8"692490c0-ed41-12ec-8ea4-0242ac150002", u8"HTML Beautify, preaty"},
    {36, u8"Strip HTML", u8"removeHTML", u8"18733453-ed40-654c-8ea0-0242ac120002", u8"Strip HTML -DELETE     Remove HTML Tags"},
    {37, u8"Extract Text", u8"list.bullet.rectangle", u8"d498f64a-ed40-11ec-8ea0-0242ac120002", u8"Extract Text"},
    {38, u8"Format Numbers", u8"number.circle", u8"565674ee-ed41-63he-8ea0-0432ac120002", u8"Format Numbers"},
    {39, u8"Call Workflow", u8"flowchart", u8"callWorkflow", u8"Call Workflow"},
    {40, u8"Math Calculations", u8"minus.forwardslash.plus", u8"612840c0-ed41-12ec-8ea4-0242ac112002", u8"Math Calculations, evaluate, mathematical, numerical expression"},
    {41, u8"Repeat Text", u8"repeat", u8"9374464a-ed40-1k5c-8ea0-024229420002", u8"Repeat Text"},
    {42, u8"Remove Markdown", u8"m.circle", u8"9371826a-ed40-1k5c-8ea0-024203851002", u8"Remove Markdown"},
    {43, u8"Reading Time Calculator", u8"text.book.closed", u8"0375164a-ed40-1k5c-2047-024229420002", u8"Reading Time Calculator"},
    {44, u8"Remove Line Numbers", u8"list.dash", u8"ke82nm4a-ed40-1k5c-2047-024229m4hs02", u8"Remove line numbers and numerations and lists"},
    {45, u8"Generate Image", u8"photo", u8"ke82nm4a-ed40-s52g-2f8h-024229m4hs02", u8"Generate Image"},
    {46, u8"Text to Speech", u8"person.wave.2", u8"9374464a-ke81-cy3w-ao3n-024229420002", u8"Text To speech voice audio"},
    {47, u8"Insert Date", u8"calendar.badge.plus", u8"9939583a-ksk1-cy3w-393n-024229420002", u8"Insert Date add today"},};

} // namespace

TEST(TextActionType, TablesMatchByteForByte)
{
    // One row per kind; ASSERT stops the test here, so a size mismatch does not also report a
    // failure for each row.
    ASSERT_EQ(std::size(kExpected), size_t(kTextActionTypeCount));
    for (const KindRow& row : kExpected) {
        // Every row's raw value lies between 0 and 47, so the optional is dereferenced without a
        // check.
        const TextActionType type = *textActionTypeFromRaw(row.raw);
        // Streaming the raw value labels a failure with the row it came from.
        EXPECT_EQ(displayName(type), utf8(row.displayName)) << row.raw;
        EXPECT_EQ(iconName(type), utf8(row.icon)) << row.raw;
        EXPECT_EQ(builtInID(type), utf8(row.builtInID)) << row.raw;
        EXPECT_EQ(searchKeywords(type), utf8(row.searchKeywords)) << row.raw;
    }
}

TEST(TextActionType, SpecialCharactersOfDisplayNames)
{
    // The trailing space in these two names is part of the name.
    EXPECT_EQ(displayName(TextActionType::JSON), QStringLiteral("Beautify JSON "));
    EXPECT_EQ(displayName(TextActionType::XML), QStringLiteral("Beautify XML "));
    EXPECT_EQ(displayName(TextActionType::markdownToHtml), QString::fromUtf16(u"Markdown \u2192 HTML"));
    EXPECT_EQ(displayName(TextActionType::XMLtoJSON), QString::fromUtf16(u"XML \u2192 JSON"));
    // Each double arrow is followed by U+FE0E, the text-presentation variation selector, so the
    // stored name holds both characters.
    EXPECT_EQ(displayName(TextActionType::yaml), QString::fromUtf16(u"JSON \u2194\uFE0E YAML"));
    EXPECT_EQ(displayName(TextActionType::JSONtoCSV), QString::fromUtf16(u"JSON \u2194\uFE0E CSV"));
    EXPECT_EQ(displayName(TextActionType::quotesConverter), QString::fromUtf16(u"Straight \u2194\uFE0E Curly Quotes"));
}

TEST(TextActionType, NamesIconsAndIdsAreDistinct)
{
    // QSet drops duplicates, so each set reaching kTextActionTypeCount means no two kinds share a
    // value.
    QSet<QString> names, icons, ids;
    for (TextActionType type : allTextActionTypes()) {
        names.insert(displayName(type));
        icons.insert(iconName(type));
        ids.insert(builtInID(type));
    }
    EXPECT_EQ(names.size(), kTextActionTypeCount);
    EXPECT_EQ(icons.size(), kTextActionTypeCount);
    EXPECT_EQ(ids.size(), kTextActionTypeCount);
}

TEST(TextActionType, RawValues)
{
    EXPECT_EQ(textActionTypeFromRaw(0), TextActionType::replaceString);
    // The first and last raw values map to replaceString and addDate.
    EXPECT_EQ(textActionTypeFromRaw(47), TextActionType::addDate);
    // 48 is one past the last kind; the other values are negative or do not fit in an int.
    for (qint64 raw : {qint64(48), qint64(-1), qint64(1) << 40, std::numeric_limits<qint64>::min()})
        EXPECT_FALSE(textActionTypeFromRaw(raw).has_value()) << raw;
    // allTextActionTypes lists the kinds in raw order, so the index equals each kind's raw value.
    for (int raw = 0; raw < kTextActionTypeCount; ++raw)
        EXPECT_EQ(rawValue(allTextActionTypes()[raw]), raw);
}

TEST(TextActionType, OrderByDisplayName)
{
    std::vector<TextActionType> kinds(allTextActionTypes().begin(), allTextActionTypes().end());
    // std::sort uses operator< on TextActionType, which orders kinds by display name.
    std::sort(kinds.begin(), kinds.end());
    std::vector<int> raws;
    for (TextActionType type : kinds)
        raws.push_back(rawValue(type));
    // Raw values in display-name order: 29 "AI Conversion" comes before 1 "Add Prefix" because "I"
    // sorts before "d", and 5 "Add Suffix" follows because "P" sorts before "S".
    const std::vector<int> expected = {29, 1,  5,  35, 14, 15, 13, 22, 39, 3,  32, 12, 11, 18, 19, 37,
                                       17, 38, 45, 25, 47, 16, 28, 27, 26, 40, 4,  43, 34, 20, 6,  7,
                                       44, 42, 8,  41, 0,  31, 2,  10, 33, 36, 24, 23, 21, 46, 9,  30};
    EXPECT_EQ(raws, expected);

    // Upper-case letters sort before lower-case ones.
    EXPECT_TRUE(TextActionType::csvToMarkdown < TextActionType::useWorkflow);
    // "Text Statistics" sorts before "Text to Speech" because "S" comes before "t".
    EXPECT_TRUE(TextActionType::stats < TextActionType::textToSpeech);
    // The non-strict operators hold for a kind compared with itself.
    EXPECT_TRUE(TextActionType::stats <= TextActionType::stats);
    EXPECT_TRUE(TextActionType::textToSpeech > TextActionType::stats);
    EXPECT_TRUE(TextActionType::stats >= TextActionType::stats);
    // The strict greater-than is false for equal kinds.
    EXPECT_FALSE(TextActionType::stats > TextActionType::stats);
}
