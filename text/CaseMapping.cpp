#include "text/CaseMapping.h"

#include "text/Graphemes.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace quillery {

namespace {

enum class Mapping { lower, upper };

struct AsciiCaseProperties {
    std::array<bool, 128> cased{};
    std::array<bool, 128> ignorable{};
    std::array<bool, 128> cut{}; // neither: no case context reaches across it
};

const AsciiCaseProperties& asciiProperties()
{
    static const AsciiCaseProperties properties = [] {
        AsciiCaseProperties table;
        for (UChar32 c = 0; c < 128; ++c) {
            table.cased[c] = u_hasBinaryProperty(c, UCHAR_CASED);
            table.ignorable[c] = u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
            table.cut[c] = !table.cased[c] && !table.ignorable[c];
        }
        return table;
    }();
    return properties;
}

// Characters below U+0250 whose full mapping is the one unit of their simple mapping, by itself and
// in every locale: a stretch of them and ASCII maps unit by unit, without ICU. Left out: "ß", "ŉ"
// and "ǰ" grow; "İ" lower-cases to two units; Lithuanian lower-cases "Ì", "Í" and "Ĩ" with a dot.
// Below U+0080 the table holds the root locale's ASCII mapping.
constexpr char16_t kSimpleEnd = 0x250;

struct SimpleCaseTable {
    std::array<bool, kSimpleEnd> simple{};
    std::array<char16_t, kSimpleEnd> upper{};
    std::array<char16_t, kSimpleEnd> lower{};
};

const SimpleCaseTable& simpleCaseTable()
{
    static const SimpleCaseTable table = [] {
        SimpleCaseTable made;
        for (UChar32 c = 0; c < kSimpleEnd; ++c) {
            const UChar32 upper = u_toupper(c);
            const UChar32 lower = u_tolower(c);
            made.simple[c] = upper <= 0xFFFF && lower <= 0xFFFF && !U_IS_SURROGATE(upper) && !U_IS_SURROGATE(lower);
            made.upper[c] = char16_t(upper);
            made.lower[c] = char16_t(lower);
        }
        for (const char16_t grows : {u'\u00DF', u'\u0149', u'\u01F0', u'\u0130', u'\u00CC', u'\u00CD', u'\u0128'})
            made.simple[grows] = false;
        return made;
    }();
    return table;
}

bool isSimpleCased(char16_t unit) { return unit < kSimpleEnd && simpleCaseTable().simple[unit]; }

// The mapped text, written through a pointer into a buffer sized ahead: appending is a copy, not
// a call that checks and resizes the string each time.
class Output {
public:
    explicit Output(qsizetype expected) : buffer_(expected, Qt::Uninitialized) {}

    // Room for at least units more; the pointer stays valid until the next call.
    char16_t* room(qsizetype units)
    {
        if (used_ + units > buffer_.size())
            buffer_.resize(std::max(used_ + units, buffer_.size() + buffer_.size() / 2 + 16));
        return reinterpret_cast<char16_t*>(buffer_.data()) + used_;
    }
    qsizetype roomLeft() const { return buffer_.size() - used_; }
    void wrote(qsizetype units) { used_ += units; }

    void append(QStringView text)
    {
        std::copy_n(text.utf16(), text.size(), room(text.size()));
        used_ += text.size();
    }

    QString take()
    {
        buffer_.truncate(used_);
        return std::move(buffer_);
    }

private:
    QString buffer_;
    qsizetype used_ = 0;
};

// Maps units that are all ASCII or simple cased (isSimpleCased) from source to target, which may
// be the same place.
void mapSimpleUnits(const char16_t* source, char16_t* target, qsizetype size, Mapping mapping)
{
    const std::array<char16_t, kSimpleEnd>& map =
        mapping == Mapping::lower ? simpleCaseTable().lower : simpleCaseTable().upper;
    const char16_t from = mapping == Mapping::lower ? u'A' : u'a';
    const auto shift = char16_t(mapping == Mapping::lower ? 0x20 : 0x10000 - 0x20);
    constexpr qsizetype kBlock = 16;
    qsizetype i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        char16_t any = 0;
        for (qsizetype k = 0; k < kBlock; ++k)
            any |= source[i + k];
        if (any < 0x80) {
            // Branch-free, so the compiler vectorizes it.
            for (qsizetype k = 0; k < kBlock; ++k) {
                const char16_t unit = source[i + k];
                target[i + k] = char16_t(unit + (char16_t(unit - from) < 26 ? shift : 0));
            }
        } else {
            for (qsizetype k = 0; k < kBlock; ++k)
                target[i + k] = map[source[i + k]];
        }
    }
    for (; i < size; ++i)
        target[i] = map[source[i]];
}

void appendSimpleMapped(Output& out, QStringView text, Mapping mapping)
{
    mapSimpleUnits(text.utf16(), out.room(text.size()), text.size(), mapping);
    out.wrote(text.size());
}

// Appends ICU's mapping of piece, writing straight into out. piece is at most kHardChunk long, so
// every length fits ICU's int32_t even when the mapping triples it.
template <typename Map>
void appendIcuMapped(Output& out, QStringView piece, Map&& map)
{
    const auto* source = reinterpret_cast<const UChar*>(piece.utf16());
    const auto length = int32_t(piece.size());
    qsizetype capacity = std::min<qsizetype>(std::max(out.roomLeft(), piece.size()), INT32_MAX);
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = map(reinterpret_cast<UChar*>(out.room(capacity)), int32_t(capacity), source, length, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        capacity = written;
        status = U_ZERO_ERROR;
        written = map(reinterpret_cast<UChar*>(out.room(capacity)), int32_t(capacity), source, length, status);
    }
    if (U_FAILURE(status)) {
        out.append(piece); // ICU could not map it (out of memory): keep the text rather than lose it
        return;
    }
    out.wrote(written);
}

void appendCaseMapped(Output& out, QStringView piece, Mapping mapping)
{
    appendIcuMapped(out, piece, [mapping](UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                                          UErrorCode& status) {
        return mapping == Mapping::lower ? u_strToLower(dest, capacity, src, length, "", &status)
                                         : u_strToUpper(dest, capacity, src, length, "", &status);
    });
}

// Past kLongChunk units without an ASCII cut, a stretch is cut between two Cased characters that
// are not Case_Ignorable and not a capital sigma: no context crosses there either. Past
// kHardChunk, at any character boundary, to stay within ICU's lengths.
constexpr qsizetype kLongChunk = qsizetype(1) << 20;
constexpr qsizetype kHardChunk = qsizetype(1) << 28;

bool isPlainCasedLetter(char32_t c)
{
    return c != 0x03A3 && u_hasBinaryProperty(UChar32(c), UCHAR_CASED)
           && !u_hasBinaryProperty(UChar32(c), UCHAR_CASE_IGNORABLE);
}

char32_t scalarBefore(QStringView text, qsizetype i)
{
    const char16_t unit = text[i - 1].unicode();
    if (QChar::isLowSurrogate(unit) && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2].unicode(), unit);
    return unit;
}

char32_t scalarAt(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
    return unit;
}

bool isCharacterBoundary(QStringView text, qsizetype i)
{
    return !(text[i].isLowSurrogate() && text[i - 1].isHighSurrogate());
}

// Where the stretch that ICU maps ends: the next ASCII cut at or after from, or a safe cut in a
// very long stretch.
qsizetype stretchEnd(QStringView text, qsizetype stretchStart, qsizetype from)
{
    const auto& cut = asciiProperties().cut;
    const qsizetype size = text.size();
    for (qsizetype end = from; end < size; ++end) {
        const char16_t unit = text[end].unicode();
        if (unit < 0x80 && cut[unit])
            return end;
        const qsizetype length = end - stretchStart;
        if (length >= kLongChunk && isCharacterBoundary(text, end)
            && (length >= kHardChunk
                || (isPlainCasedLetter(scalarBefore(text, end)) && isPlainCasedLetter(scalarAt(text, end)))))
            return end;
    }
    return size;
}

void appendMapCase(Output& out, QStringView text, Mapping mapping)
{
    const auto& cut = asciiProperties().cut;
    qsizetype done = 0;         // text before this is in out
    qsizetype stretchStart = 0; // just after the last cut seen
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            if (cut[unit])
                stretchStart = i + 1;
            ++i;
            continue;
        }
        if (isSimpleCased(unit)) {
            ++i;
            continue;
        }
        // Hand ICU the whole stretch around this character, its neighbours included.
        appendSimpleMapped(out, text.sliced(done, stretchStart - done), mapping);
        const qsizetype end = stretchEnd(text, stretchStart, i + 1);
        appendCaseMapped(out, text.sliced(stretchStart, end - stretchStart), mapping);
        done = stretchStart = i = end;
    }
    appendSimpleMapped(out, text.sliced(done), mapping);
}

QString mapCase(QStringView text, Mapping mapping)
{
    Output out(text.size());
    appendMapCase(out, text, mapping);
    return out.take();
}

// Whether the text is ASCII without a letter that the mapping changes.
bool asciiUnchanged(QStringView text, char16_t first, char16_t last)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80 || (unit >= first && unit <= last))
            return false;
    }
    return true;
}

// A word of capitalized(): its first character title-cased, the rest lower-cased with the word
// as context.
void appendTitleCasedWord(Output& out, QStringView word)
{
    if (isAscii(word)) {
        appendSimpleMapped(out, word.first(1), Mapping::upper);
        appendSimpleMapped(out, word.sliced(1), Mapping::lower);
        return;
    }
    appendIcuMapped(out, word, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode& status) {
        return icu::CaseMap::toTitle("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, nullptr, src,
                                     length, dest, capacity, nullptr, status);
    });
}

} // namespace

QString lowerCased(QStringView text)
{
    if (asciiUnchanged(text, u'A', u'Z'))
        return text.toString();
    return mapCase(text, Mapping::lower);
}

QString upperCased(QStringView text)
{
    if (asciiUnchanged(text, u'a', u'z'))
        return text.toString();
    return mapCase(text, Mapping::upper);
}

QString lowerCased(const QString& text)
{
    if (asciiUnchanged(text, u'A', u'Z'))
        return text;
    return mapCase(text, Mapping::lower);
}

QString upperCased(const QString& text)
{
    if (asciiUnchanged(text, u'a', u'z'))
        return text;
    return mapCase(text, Mapping::upper);
}

bool isAscii(QStringView text)
{
    return std::all_of(text.utf16(), text.utf16() + text.size(), [](char16_t unit) { return unit < 0x80; });
}

void mapAsciiCaseInPlace(char16_t* text, qsizetype size, bool upper)
{
    // Branch-free, so the compiler vectorizes it.
    const char16_t from = upper ? u'a' : u'A';
    const auto shift = char16_t(upper ? 0x10000 - 0x20 : 0x20);
    for (qsizetype i = 0; i < size; ++i)
        text[i] = char16_t(text[i] + (char16_t(text[i] - from) < 26 ? shift : 0));
}

qsizetype mapCaseInPlaceWhileSimple(char16_t* text, qsizetype size, bool upper)
{
    const auto& cut = asciiProperties().cut;
    const Mapping mapping = upper ? Mapping::upper : Mapping::lower;
    // Block by block, each ending just after an ASCII cut, so that ICU can take over at any block.
    constexpr qsizetype kBlock = 4096;
    qsizetype done = 0;
    while (done < size) {
        qsizetype end = std::min(size, done + kBlock);
        while (end < size && !(text[end - 1] < 0x80 && cut[text[end - 1]]))
            ++end;
        if (!std::all_of(text + done, text + end, [](char16_t unit) { return unit < 0x80 || isSimpleCased(unit); }))
            return done;
        mapSimpleUnits(text + done, text + done, end - done, mapping);
        done = end;
    }
    return size;
}

std::optional<char16_t> localeFreeCaseMapping(char16_t unit, bool upper)
{
    if (unit < 0x80 || !isSimpleCased(unit))
        return std::nullopt;
    return upper ? simpleCaseTable().upper[unit] : simpleCaseTable().lower[unit];
}

QString capitalizeFirst(QStringView text)
{
    GraphemeWalker walker(text);
    const qsizetype end = walker.next();
    QString out = upperCased(text.first(end));
    out += text.sliced(end);
    return out;
}

QString capitalized(QStringView text)
{
    const AsciiCaseProperties& ascii = asciiProperties();
    Output out(text.size());
    // Words start at a Cased character whose nearest non-Case_Ignorable predecessor is not Cased,
    // and run to the next such start. Before the first one the text has no Cased character.
    qsizetype pieceStart = 0;
    bool inWord = false;    // the piece being collected belongs to a word
    bool headDone = false;  // that word's first character is already in out
    bool afterCased = false;
    const auto endPieceAt = [&](qsizetype end) {
        const QStringView piece = text.sliced(pieceStart, end - pieceStart);
        if (!inWord)
            out.append(piece);
        else if (headDone)
            appendMapCase(out, piece, Mapping::lower);
        else
            appendTitleCasedWord(out, piece);
        pieceStart = end;
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        bool cased = false;
        bool ignorable = false;
        qsizetype width = 1;
        if (unit < 0x80) {
            cased = ascii.cased[unit];
            ignorable = ascii.ignorable[unit];
        } else {
            const char32_t c = scalarAt(text, i);
            width = c >= 0x10000 ? 2 : 1;
            cased = u_hasBinaryProperty(UChar32(c), UCHAR_CASED);
            ignorable = u_hasBinaryProperty(UChar32(c), UCHAR_CASE_IGNORABLE);
        }
        if (cased && !afterCased) {
            endPieceAt(i);
            inWord = true;
            headDone = false;
        } else if (inWord && i - pieceStart >= kLongChunk
                   && (i - pieceStart >= kHardChunk
                       || (isPlainCasedLetter(scalarBefore(text, i)) && isPlainCasedLetter(scalarAt(text, i))))) {
            // A very long word goes out in pieces, cut where no case context crosses.
            endPieceAt(i);
            headDone = true;
        }
        if (!ignorable)
            afterCased = cased;
        i += width;
    }
    endPieceAt(size);
    return out.take();
}

} // namespace quillery
