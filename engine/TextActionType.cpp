/*
 * Maps each action kind to four fixed texts (display name, icon name, built-in id and search
 * keywords), held as one row per raw value in a compile-time table. Every lookup goes through
 * tablesOf, which sends the unknown kind to a separate row so that its raw value of -1 is never
 * used as an index. The text accessors turn the chosen row's UTF-16 literal into a new QString on
 * each call. Stored raw values become kinds only inside 0 to 47, and kinds order by their display
 * names rather than by raw value.
 */
#include "engine/TextActionType.h"

#include "text/StringOrder.h"

namespace quillery {

namespace {

// One row per kind; each pointer names a static UTF-16 literal, so a row owns nothing and copying
// it copies four pointers.
struct KindTables {
    const char16_t* displayName;
    const char16_t* iconName;
    const char16_t* builtInID;
    const char16_t* searchKeywords;
};

// Indexed by raw value. Kinds 14 and 15 end in a blank; the arrows are U+2192 and U+2194 U+FE0E.
constexpr KindTables kTables[kTextActionTypeCount] = {
    {u"Replace Text", u"arrow.left.and.right", u"d4603a06-ed40-11ec-8ea0-0242ac120002", u"Replace Text"},
    {u"Add Prefix", u"arrow.right.to.line.compact", u"d4603efc-ed40-11ec-8ea0-0242ac120002", u"Add Prefix"},
    {u"Sort Lines", u"arrow.up.arrow.down", u"d4604064-ed40-11ec-8ea0-0242ac120002", u"Sort Lines"},
    {u"Convert Case", u"textformat.abc", u"d46041a4-ed40-11ec-8ea0-0242ac120002", u"Convert Case"},
    {u"Number Lines", u"list.number", u"d46042e4-ed40-11ec-8ea0-0242ac120002", u"Number Lines"},
    {u"Add Suffix", u"arrow.left.to.line.compact", u"d4604406-ed40-11ec-8ea0-0242ac120002", u"Add Suffix"},
    {u"Remove Empty Lines", u"minus.circle", u"d4604528-ed40-11ec-8ea0-0242ac120002", u"Remove Empty Lines,delete"},
    {u"Remove Line Breaks", u"minus", u"d460464a-ed40-11ec-8ea0-0242ac120002", u"Remove Line Breaks,delete"},
    {u"Remove Multiple Spaces", u"directcurrent", u"d460476c-ed40-11ec-8ea0-0242ac120002", u"Remove Multiple Spaces,delete"},
    {u"Trim Lines", u"selection.pin.in.out", u"d4604a78-ed40-11ec-8ea0-0242ac120002", u"Trim Lines"},
    {u"Spell Out Numbers", u"123.rectangle", u"d4604b9a-ed40-11ec-8ea0-0242ac120002", u"Spell Out Numbers"},
    {u"Delete Lines", u"text.badge.minus", u"d4604cbc-ed40-11ec-8ea0-0242ac120002", u"Delete Lines,remove"},
    {u"Delete Characters", u"delete.left", u"d4604dde-ed40-11ec-8ea0-0242ac120002", u"Remove Characters,delete"},
    {u"Break Lines", u"line.3.horizontal", u"d4604eec-ed40-11ec-8ea0-0242ac120002", u"Break Lines"},
    {u"Beautify JSON ", u"wand.and.rays.inverse", u"d4605018-ed40-11ec-8ea0-0242ac120002", u"Beautify JSON "},
    {u"Beautify XML ", u"wand.and.stars.inverse", u"d4605144-ed40-11ec-8ea0-0242ac120002", u"Beautify XML "},
    {u"Insert Text", u"text.insert", u"308166c0-ed41-11ec-8ea0-0242ac120002", u"Insert Text"},
    {u"Filter Words", u"magnifyingglass.circle", u"308169c2-ed41-11ec-8ea0-0242ac120002", u"Filter Words"},
    {u"Encoder and Decoder", u"cpu", u"30816b02-ed41-11ec-8ea0-0242ac120002", u"Encoder and Decoder"},
    {u"Encryption", u"lock", u"30816c38-ed41-11ec-8ea0-0242ac120002", u"Encryption"},
    {u"Remove Duplicates", u"square.on.square", u"30817084-ed41-11ec-8ea0-0242ac120002", u"Remove Duplicates,delete"},
    {u"Text Statistics", u"chart.xyaxis.line", u"308171a6-ed41-11ec-8ea0-0242ac120002", u"Text Statistics"},
    {u"CSV to Markdown Table", u"tablecells", u"308172b4-ed41-11ec-8ea0-0242ac120002", u"CSV to Markdown Table"},
    {u"Text Generator", u"note.text", u"308174ee-ed41-11ec-8ea0-0242ac120002", u"Random Dummy Text Generator  "},
    {u"Style Text", u"a.circle", u"3081831c-ed41-11ec-8ea0-0242ac120002", u"Style text Special Transformations, Circle,Circle Filled Square Square Filled Bold Italic Upside Down"},
    {u"Generate QR Code", u"qrcode", u"x4606784-ed40-11ec-8ea0-0242ac120002", u"Generate QR Code"},
    {u"Markdown \u2192 HTML", u"m.square", u"308170aa-ed51-11ec-8ea0-0242ac120002", u"markdown To Html geberate md web preview"},
    {u"JSON \u2194\uFE0E YAML", u"y.square", u"307166c0-ed41-12ec-8ea4-0242ac120002", u"json To yaml convert"},
    {u"JSON \u2194\uFE0E CSV", u"arrow.2.squarepath", u"543174ee-ed41-19ec-8ea0-0242ac120002", u"json To csv convert"},
    {u"AI Conversion", u"openai", u"563524ee-ed41-19ec-8ea0-0432ac120002", u"ChatGPT,AI Conversion"},
    {u"XML \u2192 JSON", u"xmlToJson", u"10883234-ed41-11ec-8ea0-0242ac120002", u"XML -> JSON, XML to JSON"},
    {u"Shuffle Text", u"shuffle", u"d47351a4-ed40-11ec-8ea0-0242ac120002", u"Shuffle Text, random"},
    {u"Date Converter", u"calendar.badge.clock", u"d4733453-ed40-11ec-8ea0-0242ac120002", u"Date Unix Time Converter, Epoch, date, format"},
    {u"Straight \u2194\uFE0E Curly Quotes", u"text.quote", u"309260c0-ed41-12ec-8ea4-0242ac120002", u"Straight <-> Curly Quotes, smart, Straighten, Educate"},
    {u"Remove Diacritics", u"e", u"304290c0-ed41-12ec-8ea4-0242ac150002", u"Remove Accents, diacritics"},
    {u"Beautify HTML", u"html", u"692490c0-ed41-12ec-8ea4-0242ac150002", u"HTML Beautify, preaty"},
    {u"Strip HTML", u"removeHTML", u"18733453-ed40-654c-8ea0-0242ac120002", u"Strip HTML -DELETE     Remove HTML Tags"},
    {u"Extract Text", u"list.bullet.rectangle", u"d498f64a-ed40-11ec-8ea0-0242ac120002", u"Extract Text"},
    {u"Format Numbers", u"number.circle", u"565674ee-ed41-63he-8ea0-0432ac120002", u"Format Numbers"},
    {u"Call Workflow", u"flowchart", u"callWorkflow", u"Call Workflow"},
    {u"Math Calculations", u"minus.forwardslash.plus", u"612840c0-ed41-12ec-8ea4-0242ac112002", u"Math Calculations, evaluate, mathematical, numerical expression"},
    {u"Repeat Text", u"repeat", u"9374464a-ed40-1k5c-8ea0-024229420002", u"Repeat Text"},
    {u"Remove Markdown", u"m.circle", u"9371826a-ed40-1k5c-8ea0-024203851002", u"Remove Markdown"},
    {u"Reading Time Calculator", u"text.book.closed", u"0375164a-ed40-1k5c-2047-024229420002", u"Reading Time Calculator"},
    {u"Remove Line Numbers", u"list.dash", u"ke82nm4a-ed40-1k5c-2047-024229m4hs02", u"Remove line numbers and numerations and lists"},
    {u"Generate Image", u"photo", u"ke82nm4a-ed40-s52g-2f8h-024229m4hs02", u"Generate Image"},
    {u"Text to Speech", u"person.wave.2", u"9374464a-ke81-cy3w-ao3n-024229420002", u"Text To speech voice audio"},
    {u"Insert Date", u"calendar.badge.plus", u"9939583a-ksk1-cy3w-393n-024229420002", u"Insert Date add today"},};

// Runs while compiling: an initialiser with fewer rows than kTextActionTypeCount leaves the
// trailing rows zeroed, so a null pointer in any field means a kind was counted without its row,
// and the build stops instead of an accessor being handed a null pointer at run time.
static_assert(
    [] {
        // Every field is checked, not just the first, so a row that lists only some of its four
        // texts is caught too.
        for (const KindTables& row : kTables) {
            if (!row.displayName || !row.iconName || !row.builtInID || !row.searchKeywords)
                return false;
        }
        return true;
    }(),
    "Every kind has its row in the tables");

// Row for the unknown kind, kept outside kTables because its raw value is -1; its id and keyword
// texts are empty.
constexpr KindTables kUnknownKind = {u"Unknown action", u"questionmark.square.dashed", u"", u""};

// Precondition: any kind other than unknown has a raw value in 0 to 47, as every named enumerator
// does, because that value indexes kTables directly; textActionTypeFromRaw is the way to turn
// stored data into such a kind.
const KindTables& tablesOf(TextActionType type)
{
    return type == TextActionType::unknown ? kUnknownKind : kTables[rawValue(type)];
}

} // namespace

// The range check comes before the cast: raw 47 gives addDate, while 48 or -1 gives nothing, so a
// stored value never produces the unknown kind and never leads tablesOf outside kTables.
std::optional<TextActionType> textActionTypeFromRaw(qint64 raw)
{
    if (raw < 0 || raw >= kTextActionTypeCount)
        return std::nullopt;
    return static_cast<TextActionType>(raw);
}

// The array is built once, on the first call (C++ initialises a function-local static once even
// when first calls are concurrent), and is returned by reference, so every caller shares it.
const std::array<TextActionType, kTextActionTypeCount>& allTextActionTypes()
{
    static const auto all = [] {
        std::array<TextActionType, kTextActionTypeCount> kinds{};
        // Relies on the enumerators 0 to 47 being contiguous, as the enum declares them; unknown
        // (-1) is left out.
        for (int raw = 0; raw < kTextActionTypeCount; ++raw)
            kinds[raw] = static_cast<TextActionType>(raw);
        return kinds;
    }();
    return all;
}

// Each accessor builds a fresh QString from the row's null-terminated literal, so non-ASCII
// characters such as the arrow in kind 26's name come through as written; for unknown the icon is
// the question-mark row's.
QString displayName(TextActionType type) { return QString::fromUtf16(tablesOf(type).displayName); }
QString iconName(TextActionType type) { return QString::fromUtf16(tablesOf(type).iconName); }
QString builtInID(TextActionType type) { return QString::fromUtf16(tablesOf(type).builtInID); }
QString searchKeywords(TextActionType type) { return QString::fromUtf16(tablesOf(type).searchKeywords); }

// Orders by display name, not by raw value: addDate ("Insert Date", raw 47) sorts before
// incertText ("Insert Text", raw 16) because 'D' precedes 'T'. The comparison is case-sensitive,
// so "Unknown action" is compared on its capital U like any other name.
bool operator<(TextActionType a, TextActionType b)
{
    return compareUnicodeScalars(displayName(a), displayName(b)) < 0;
}
// The other three are derived from operator< alone, so they stay consistent with it; two kinds are
// equivalent under all four only when their display names compare equal.
bool operator<=(TextActionType a, TextActionType b) { return !(b < a); }
bool operator>(TextActionType a, TextActionType b) { return b < a; }
bool operator>=(TextActionType a, TextActionType b) { return !(a < b); }

} // namespace quillery
