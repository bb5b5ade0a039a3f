/*
 * Reads a workflow shard, a single JSON object, as a stream of records without holding the whole
 * text. The Lexer pulls bytes from a Source callback one buffer at a time and turns them into
 * tokens, keeping only as much of each string as its caller asks for. WorkflowShardReader::State
 * drives the Lexer as a pushdown parser: a stack of frames tracks the open containers, a Want
 * value says which token may come next, and each value gets a Role from its key path, so the
 * root's format, version, device and records, and each record's fields, are captured as they
 * stream past. When a record object closes, finishRecord() checks it and next() returns it. next()
 * returns nothing once the input ends or fails, and only then do accepted(), lists() and
 * skippedRecords() describe the whole file; readWorkflowShard() runs that loop and keeps the
 * records of the last "records" list within a text budget.
 */
#include "sync/ShardReader.h"

#include "base/Json.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace quillery {

namespace {

// JSON tokens read from a source in pieces, with the grammar, the string and number checks of the
// reader behind json::parse(): strict UTF-8, escapes with paired surrogates, a leading byte order
// mark allowed, numbers refused where a double would be infinite.
class Lexer {
public:
    // error is final for the caller, which stops parsing on it; end means the source returned zero
    // bytes rather than a negative count.
    enum class Token { beginObject, endObject, beginArray, endArray, colon, comma, string, number, boolean, null, end, error };
    // integer fits qint64; unsignedInteger is only for non-negative integers above qint64's
    // maximum that still fit 64 unsigned bits; anything with a fraction or exponent, or too large
    // for those, is real.
    enum class Number { integer, unsignedInteger, real };

    // The buffer is sized once, and each refill asks the source for at most kPieceBytes.
    explicit Lexer(WorkflowShardReader::Source source) : source_(std::move(source)), buffer_(WorkflowShardReader::kPieceBytes) {}

    // The next token; a string's decoded UTF-8 is kept up to keep bytes (text()), its whole length
    // counted (textBytes()).
    Token next(qsizetype keep)
    {
        // The byte order mark is looked for only before the first token. A first byte of 0xEF must
        // begin the full three-byte mark or the input is an error; any other first byte is only
        // peeked, so it is read normally below.
        if (atStart_) {
            atStart_ = false;
            if (peek() == 0xEF && !(get() == 0xEF && get() == 0xBB && get() == 0xBF))
                return Token::error;
        }
        int c = get();
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = get();
        switch (c) {
        case '{': return Token::beginObject;
        case '}': return Token::endObject;
        case '[': return Token::beginArray;
        case ']': return Token::endArray;
        case ':': return Token::colon;
        case ',': return Token::comma;
        case '"': return string(keep) ? Token::string : Token::error;
        case 't': return literal("rue") ? (boolean_ = true, Token::boolean) : Token::error;
        case 'f': return literal("alse") ? (boolean_ = false, Token::boolean) : Token::error;
        case 'n': return literal("ull") ? Token::null : Token::error;
        // get() returns -1 both at a clean end and after a source failure, so failed_ decides
        // which token this is.
        case -1: return failed_ ? Token::error : Token::end;
        default:
            // number() receives the byte already read and then only peeks, so the byte after the
            // number stays unread for the next token.
            if (c == '-' || (c >= '0' && c <= '9'))
                return number(c) ? Token::number : Token::error;
            return Token::error;
        }
    }

    const std::string& text() const { return text_; }
    qsizetype textBytes() const { return textBytes_; }
    bool boolean() const { return boolean_; }
    Number numberKind() const { return numberKind_; }
    // The value of an integer that fits 64 signed bits.
    qint64 integer() const { return integer_; }

private:
    // A count of zero or less ends the source for good: zero is a clean end, a negative count a
    // failure, and later calls never ask the source again.
    bool refill()
    {
        if (ended_)
            return false;
        const qint64 got = source_(buffer_.data(), qint64(buffer_.size()));
        if (got <= 0) {
            ended_ = true;
            failed_ = got < 0;
            position_ = filled_ = 0;
            return false;
        }
        position_ = 0;
        // A source that reports more bytes than were asked for is clamped to the buffer size.
        filled_ = std::min<qsizetype>(qsizetype(got), qsizetype(buffer_.size()));
        return true;
    }
    bool available() { return position_ < filled_ || refill(); }
    // Bytes come back as 0 to 255, so -1 cannot be confused with data.
    int get() { return available() ? static_cast<unsigned char>(buffer_[position_++]) : -1; }
    int peek() { return available() ? static_cast<unsigned char>(buffer_[position_]) : -1; }

    // Checks the letters after the first one. Input that ends early gives -1 and fails the match;
    // a letter straight after the word is left for the next token, so "trueX" reads as true and
    // then an error.
    bool literal(const char* rest)
    {
        for (; *rest; ++rest) {
            if (get() != *rest)
                return false;
        }
        return true;
    }

    // textBytes_ counts every decoded byte, but text_ grows only up to keep bytes. A 100-byte
    // string read with keep 64 gives textBytes() 100 and a 64-byte text(), so callers compare the
    // two to see whether the text is whole; with keep 0 nothing is stored.
    void append(const char* bytes, qsizetype size, qsizetype keep)
    {
        textBytes_ += size;
        const qsizetype room = keep - qsizetype(text_.size());
        if (room > 0)
            text_.append(bytes, std::size_t(std::min(room, size)));
    }

    // Returns the value of four hex digits, 0 to 0xFFFF, or -1 on the first byte that is not a hex
    // digit, including the end of input.
    int hexQuad()
    {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = get();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool escape(qsizetype keep)
    {
        char plain = 0;
        switch (get()) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            int code = hexQuad();
            // A low surrogate with no high surrogate before it is refused.
            if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
                return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (get() != '\\' || get() != 'u')
                    return false;
                const int low = hexQuad();
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            // Encodes the code point as one to four UTF-8 bytes; for example 0xE9 becomes 0xC3
            // 0xA9.
            char utf8[4];
            qsizetype size = 0;
            if (code < 0x80) {
                utf8[size++] = char(code);
            } else if (code < 0x800) {
                utf8[size++] = char(0xC0 | (code >> 6));
                utf8[size++] = char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                utf8[size++] = char(0xE0 | (code >> 12));
                utf8[size++] = char(0x80 | ((code >> 6) & 0x3F));
                utf8[size++] = char(0x80 | (code & 0x3F));
            } else {
                utf8[size++] = char(0xF0 | (code >> 18));
                utf8[size++] = char(0x80 | ((code >> 12) & 0x3F));
                utf8[size++] = char(0x80 | ((code >> 6) & 0x3F));
                utf8[size++] = char(0x80 | (code & 0x3F));
            }
            append(utf8, size, keep);
            return true;
        }
        // Any other escape letter is refused, and so is input that ends after the backslash.
        default:
            return false;
        }
        append(&plain, 1, keep);
        return true;
    }

    // A character of two to four bytes whose lead byte was read: the well-formed sequences of UTF-8.
    bool multiByte(int lead, qsizetype keep)
    {
        // The lead byte sets how many continuation bytes follow and the range allowed for the
        // first of them. The narrowed ranges after E0, ED, F0 and F4 keep out overlong forms,
        // surrogates and code points above U+10FFFF; leads C0, C1 and F5 to FF are refused.
        int continuations = 0;
        int low = 0x80;
        int high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            continuations = 1;
        else if (lead == 0xE0)
            continuations = 2, low = 0xA0;
        else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            continuations = 2;
        else if (lead == 0xED)
            continuations = 2, high = 0x9F;
        else if (lead == 0xF0)
            continuations = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            continuations = 3;
        else if (lead == 0xF4)
            continuations = 3, high = 0x8F;
        else
            return false;
        // The bytes are gathered first and appended only once the whole sequence has checked out.
        char bytes[4] = {char(lead)};
        for (int i = 1; i <= continuations; ++i) {
            const int c = get();
            // An end of input gives -1, which falls below every allowed range and fails.
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
                return false;
            bytes[i] = char(c);
        }
        append(bytes, continuations + 1, keep);
        return true;
    }

    // Resets the text and count for each string, then decodes up to the closing quote.
    bool string(qsizetype keep)
    {
        text_.clear();
        textBytes_ = 0;
        for (;;) {
            // Input that ends inside a string is an error.
            if (!available())
                return false;
            // Runs of plain ASCII at once.
            const char* start = buffer_.data() + position_;
            const char* end = buffer_.data() + filled_;
            const char* run = start;
            // A run of ASCII stops at a control byte, a non-ASCII byte, a quote or a backslash;
            // those bytes are then handled one at a time.
            while (run < end) {
                const auto c = static_cast<unsigned char>(*run);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                    break;
                ++run;
            }
            append(start, run - start, keep);
            position_ += run - start;
            // If the run reached the end of the buffer, the loop refills before it looks at the
            // next byte.
            if (position_ == filled_)
                continue;
            const int c = get();
            if (c == '"')
                return true;
            // Raw control bytes below 0x20 must be escaped inside a string.
            if (c < 0x20)
                return false;
            // A backslash starts an escape; any other byte left here is 0x80 or above and must
            // begin a valid UTF-8 sequence.
            if (!(c == '\\' ? escape(keep) : multiByte(c, keep)))
                return false;
        }
    }

    // What decides a number's fate: its digits past leading zeros (enough of them for a correctly
    // rounded reading, and whether any nonzero one follows) and where the decimal point falls.
    struct Digits {
        // Counts the digits before the decimal point, leading zeros included.
        qint64 integerDigits = 0;
        // Counts the zeros before the first nonzero digit, on both sides of the point.
        qint64 leadingZeros = 0;
        bool nonzero = false;
        // Holds up to kKept digits, starting at the first nonzero one.
        std::string significant;
        // Set when a nonzero digit falls past kKept; only that fact matters for rounding.
        bool nonzeroBeyond = false;
        bool integerOverflow = false;
        // The integer part, built only while it fits 64 unsigned bits.
        quint64 integerValue = 0;

        static constexpr std::size_t kKept = 800;
        void add(int digit, bool inInteger)
        {
            if (inInteger) {
                ++integerDigits;
                // The bound is checked before multiplying. With integerValue 1844674407370955161,
                // digit 5 gives exactly the quint64 maximum, while digit 6 exceeds it and sets
                // integerOverflow.
                if (integerValue > (std::numeric_limits<quint64>::max() - quint64(digit)) / 10)
                    integerOverflow = true;
                else
                    integerValue = integerValue * 10 + quint64(digit);
            }
            // Zeros before the first nonzero digit only shift the point and are not stored.
            if (!nonzero && digit == 0) {
                ++leadingZeros;
                return;
            }
            nonzero = true;
            if (significant.size() < kKept)
                significant.push_back(char('0' + digit));
            else if (digit != 0)
                nonzeroBeyond = true;
        }
    };

    // Consumes digits by peeking and then advancing position_, which works because peek() has
    // already made the byte available. c is left holding the first non-digit.
    bool digitsRun(Digits& digits, bool inInteger, int& c)
    {
        bool any = false;
        while (c >= '0' && c <= '9') {
            digits.add(c - '0', inInteger);
            any = true;
            ++position_;
            c = peek();
        }
        return any;
    }

    // Whether the number, read as a double, is finite: whatever may round up to infinity is read.
    static bool finite(const Digits& digits, qint64 exponent)
    {
        // Zero is always finite.
        if (!digits.nonzero)
            return true;
        // The value is 0.<significant> × 10^point.
        const qint64 point = digits.integerDigits - digits.leadingZeros + exponent;
        // Below 300 the value is far under the largest double. Above 310 it is at least 1e310 and
        // overflows, so only the band between is parsed exactly.
        if (point < 300)
            return true;
        if (point > 310)
            return false;
        // The appended 1 makes the text larger than its kept digits exactly when dropped digits
        // were nonzero, so rounding at the overflow edge goes the same way as for the full number.
        // std::from_chars reports an out-of-range result for an overflow.
        const std::string text = "0." + digits.significant + (digits.nonzeroBeyond ? "1" : "") + "e" + std::to_string(point);
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    }

    // A leading 0 takes no more integer digits after it, so "01" reads as 0 and the 1 becomes a
    // separate token, which the parser then refuses.
    bool number(int first)
    {
        const bool negative = first == '-';
        int c = negative ? get() : first;
        Digits digits;
        if (c == '0') {
            digits.add(0, true);
        } else if (c >= '1' && c <= '9') {
            digits.add(c - '0', true);
            c = peek();
            digitsRun(digits, true, c);
        } else {
            return false;
        }
        c = peek();
        bool integral = true;
        // A decimal point must be followed by at least one digit.
        if (c == '.') {
            integral = false;
            ++position_;
            c = peek();
            if (!digitsRun(digits, false, c))
                return false;
        }
        qint64 exponent = 0;
        if (c == 'e' || c == 'E') {
            integral = false;
            ++position_;
            c = peek();
            bool negativeExponent = false;
            if (c == '+' || c == '-') {
                negativeExponent = c == '-';
                ++position_;
                c = peek();
            }
            bool any = false;
            while (c >= '0' && c <= '9') {
                // Far past any size a file may have: the value is zero or infinite either way.
                exponent = std::min<qint64>(exponent * 10 + (c - '0'), qint64(1) << 40);
                any = true;
                ++position_;
                c = peek();
            }
            if (!any)
                return false;
            if (negativeExponent)
                exponent = -exponent;
        }
        // Example: "-9223372036854775808" has integerValue 2^63, which becomes the qint64 minimum.
        // "18446744073709551615" is unsignedInteger, and integer_ holds its bits as a qint64.
        // Negative values beyond -2^63 and overflowing integers fall through to real.
        if (integral && !digits.integerOverflow) {
            constexpr quint64 kLargestSigned = quint64(std::numeric_limits<qint64>::max());
            if (negative && digits.integerValue <= kLargestSigned + 1) {
                integer_ = digits.integerValue == kLargestSigned + 1 ? std::numeric_limits<qint64>::min()
                                                                     : -qint64(digits.integerValue);
                numberKind_ = Number::integer;
                return true;
            }
            if (!negative) {
                numberKind_ = digits.integerValue <= kLargestSigned ? Number::integer : Number::unsignedInteger;
                integer_ = qint64(digits.integerValue);
                return true;
            }
        }
        // A real number succeeds only when it is finite as a double.
        numberKind_ = Number::real;
        return finite(digits, exponent);
    }

    WorkflowShardReader::Source source_;
    std::vector<char> buffer_;
    // position_ is the next unread byte of buffer_, and filled_ is the count of valid bytes in it.
    qsizetype position_ = 0;
    qsizetype filled_ = 0;
    // ended_ stops further calls to the source, and failed_ records that the end came from a
    // negative count.
    bool ended_ = false;
    bool failed_ = false;
    bool atStart_ = true;
    std::string text_;
    qsizetype textBytes_ = 0;
    bool boolean_ = false;
    Number numberKind_ = Number::integer;
    qint64 integer_ = 0;
};

// The value "format" must hold for the file to be accepted.
constexpr const char* kWorkflowsFormat = "quillery-workflows";
// Keys and the texts checked against a short value need no more.
constexpr qsizetype kShortText = 64;

// What a value stands for, by where it is in the file.
enum class Role {
    // other covers values whose content is ignored; their strings are lexed with keep 0.
    other,
    format,
    version,
    device,
    records,
    record,
    row,
    author,
    id,
    name,
    date,
    hidden,
    jsonString,
    stamp,
    stampPart,
    lineage,
};

// Only keys of the root object take these roles.
Role rootMember(const std::string& key)
{
    if (key == "format")
        return Role::format;
    if (key == "version")
        return Role::version;
    if (key == "device")
        return Role::device;
    if (key == "records")
        return Role::records;
    return Role::other;
}

// Only keys directly inside a record object take these roles.
Role recordMember(const std::string& key)
{
    static const std::pair<const char*, Role> kFields[] = {
        {"row", Role::row},   {"author", Role::author}, {"id", Role::id},     {"name", Role::name},
        {"date", Role::date}, {"hidden", Role::hidden}, {"jsonString", Role::jsonString}, {"stamp", Role::stamp},
        {"lineage", Role::lineage},
    };
    for (const auto& [name, role] : kFields) {
        if (key == name)
            return role;
    }
    return Role::other;
}

// A text field of a record: whether it was a string, its UTF-8 when it fits its limit.
struct TextField {
    // fits is false for a non-string and for a string longer than its role's keep, so utf8 holds
    // only whole texts.
    bool isString = false;
    bool fits = false;
    std::string utf8;
};

// Reset when each record object opens. When a key repeats, the later value replaces the earlier
// one.
struct RecordFields {
    TextField row, author, id, name, jsonString;
    // Absent from records written before records carried a lineage.
    std::optional<TextField> lineage;
    // absent until a date member is seen; other for anything that is not a non-real number.
    enum class Integer { absent, integer, unsignedInteger, other } dateKind = Integer::absent;
    qint64 date = 0;
    std::optional<bool> hidden;
    bool stampPresent = false;
    // stampValid needs an array, and stampParts counts its integer elements.
    bool stampValid = false;
    int stampParts = 0;
    Stamp stamp;
};

} // namespace

struct WorkflowShardReader::State {
    // One frame per open object or array, with the role the container was given when it opened.
    struct Frame {
        bool object = false;
        Role role = Role::other;
        // In an object: the role of the member whose key came last.
        Role memberRole = Role::other;
    };
    // keyOrEnd and valueOrEnd follow an opening brace or bracket and allow the container to close
    // at once. key and value follow a comma, so a trailing comma is refused.
    enum class Want { root, keyOrEnd, key, colon, valueOrEnd, value, commaOrEnd, end, done };

    // The device is converted to UTF-8 once, so it is compared byte for byte with the lexer's
    // text.
    State(Source source, const QString& device) : lexer(std::move(source)), deviceUtf8(device.toStdString()) {}

    Lexer lexer;
    std::string deviceUtf8;
    std::vector<Frame> frames;
    Want want = Want::root;
    bool failed = false;
    bool formatFits = false;
    bool versionFits = false;
    bool deviceFits = false;
    // The "records" lists met so far, and whether the last one is sound so far.
    int lists = 0;
    // Set when a records member opens as an array, and cleared by any record that is not an object
    // or that fails its checks.
    bool listSound = false;
    RecordFields record;
    // Counts records that were well formed but too long in id, name or jsonString.
    qsizetype skipped = 0;

    // Inside an object the value takes its key's role. Elements of a records array are records and
    // elements of a stamp array are stamp parts; anything else is other, so members nested below a
    // record field carry no role.
    Role valueRole() const
    {
        if (frames.empty())
            return Role::other;
        const Frame& frame = frames.back();
        if (frame.object)
            return frame.memberRole;
        if (frame.role == Role::records)
            return Role::record;
        if (frame.role == Role::stamp)
            return Role::stampPart;
        return Role::other;
    }

    // The number of string bytes the lexer keeps for a value in this role. Device keeps one byte
    // more than the expected device, so a longer string still differs after truncation: with
    // device "ab", "abcd" is kept as "abc".
    qsizetype keepFor(Role role) const
    {
        switch (role) {
        case Role::format:
        case Role::row:
        case Role::author:
            return kShortText;
        case Role::device:
            return qsizetype(deviceUtf8.size()) + 1;
        case Role::id:
        case Role::name:
        case Role::jsonString:
            return kLargestRecordText;
        case Role::lineage:
            return kLongestLineageText;
        default:
            return 0;
        }
    }

    TextField* textField(Role role)
    {
        switch (role) {
        case Role::row: return &record.row;
        case Role::author: return &record.author;
        case Role::id: return &record.id;
        case Role::name: return &record.name;
        case Role::jsonString: return &record.jsonString;
        default: return nullptr;
        }
    }

    // A scalar value (token) or the start of a container (opened) in the given role.
    void takeValue(Role role, Lexer::Token token, bool opened)
    {
        // Called for scalars and, before open(), for the opening token of a container, so the
        // records, record and stamp roles see whether their value is an array or an object.
        const bool isString = token == Lexer::Token::string;
        const bool isInteger = token == Lexer::Token::number && lexer.numberKind() == Lexer::Number::integer;
        switch (role) {
        case Role::format:
            formatFits = isString && lexer.text() == kWorkflowsFormat;
            break;
        case Role::version:
            versionFits = isInteger && lexer.integer() == kSyncFileVersion;
            break;
        case Role::device:
            deviceFits = isString && lexer.text() == deviceUtf8;
            break;
        case Role::records:
            ++lists;
            // Each records member counts as a new list, and its soundness starts over.
            listSound = opened && token == Lexer::Token::beginArray;
            break;
        case Role::record:
            if (!(opened && token == Lexer::Token::beginObject))
                listSound = false;
            // The record's fields start empty even when the value is not an object.
            record = {};
            break;
        case Role::row:
        case Role::author:
        case Role::id:
        case Role::name:
        case Role::jsonString: {
            TextField& field = *textField(role);
            // A string longer than its keep is marked as not fitting, so truncated text is never
            // stored.
            field = {isString, isString && lexer.textBytes() <= keepFor(role), {}};
            if (field.fits)
                field.utf8 = lexer.text();
            break;
        }
        case Role::date:
            record.dateKind = RecordFields::Integer::other;
            // An unsigned integer date is kept here but refused later by finishRecord().
            if (token == Lexer::Token::number && lexer.numberKind() != Lexer::Number::real) {
                record.dateKind = isInteger ? RecordFields::Integer::integer : RecordFields::Integer::unsignedInteger;
                record.date = lexer.integer();
            }
            break;
        case Role::lineage:
            record.lineage = TextField{isString, isString && lexer.textBytes() <= keepFor(role), {}};
            if (record.lineage->fits)
                record.lineage->utf8 = lexer.text();
            break;
        case Role::hidden:
            // A non-boolean hidden leaves the member empty, which makes the record fail.
            record.hidden = token == Lexer::Token::boolean ? std::optional<bool>(lexer.boolean()) : std::nullopt;
            break;
        case Role::stamp:
            record.stampPresent = true;
            record.stampValid = opened && token == Lexer::Token::beginArray;
            record.stampParts = 0;
            break;
        case Role::stampPart:
            // Exactly two integer parts are accepted, ms then counter; a third part, a non-integer
            // or a nested container marks the stamp invalid.
            if (!isInteger || record.stampParts >= 2) {
                record.stampValid = false;
            } else if (record.stampParts++ == 0) {
                record.stamp.ms = lexer.integer();
            } else {
                record.stamp.counter = lexer.integer();
            }
            break;
        case Role::other:
            break;
        }
    }

    // A record object ended: the record when it is valid, nothing otherwise (a fault of its list
    // or a record skipped for its size).
    std::optional<WorkflowRecord> finishRecord()
    {
        // The checks run in order. Missing or mistyped fields make the whole list unsound; an
        // oversized id, name or jsonString only skips the record, and that test comes before the
        // date and stamp checks; the rest then decide soundness.
        if (!listSound)
            return std::nullopt;
        const RecordFields& r = record;
        if (!r.row.isString || !r.author.isString || !r.id.isString || !r.name.isString || !r.jsonString.isString
            || r.dateKind == RecordFields::Integer::absent || r.dateKind == RecordFields::Integer::other || !r.hidden
            || !r.stampPresent || (r.lineage && !r.lineage->isString)) {
            listSound = false;
            return std::nullopt;
        }
        if (!r.id.fits || !r.name.fits || !r.jsonString.fits) {
            ++skipped;
            return std::nullopt;
        }
        // A row or author longer than kShortText becomes an empty text.
        WorkflowRecord read{r.row.fits ? json::toText(r.row.utf8) : QString(),
                            r.author.fits ? json::toText(r.author.utf8) : QString(),
                            json::toText(r.id.utf8),
                            json::toText(r.name.utf8),
                            r.date,
                            *r.hidden,
                            json::toText(r.jsonString.utf8),
                            r.stamp,
                            std::nullopt};
        // A lineage too long to keep is no lineage readLineage() takes.
        const std::optional<QString> lineageText
            = r.lineage ? std::optional(r.lineage->fits ? json::toText(r.lineage->utf8) : QString()) : std::nullopt;
        if (r.dateKind != RecordFields::Integer::integer || !r.stampValid || r.stampParts != 2) {
            listSound = false;
            return std::nullopt;
        }
        if (!isAcceptableRecord(read, lineageText)) {
            listSound = false;
            return std::nullopt;
        }
        record = {};
        return read;
    }

    // Failure is sticky: once want is done, next() reads no more tokens.
    void fail()
    {
        failed = true;
        want = Want::done;
    }

    bool open(bool object, Role role)
    {
        // Nesting is limited to json::kMaxDepth open containers, and deeper input fails.
        if (frames.size() >= std::size_t(json::kMaxDepth))
            return false;
        frames.push_back({object, role, Role::other});
        want = object ? Want::keyOrEnd : Want::valueOrEnd;
        return true;
    }

    // Closes the innermost container; a record that ends is handed to record.
    void close(std::optional<WorkflowRecord>& finished)
    {
        // The frame is copied before the pop because its role is needed afterward.
        const Frame frame = frames.back();
        frames.pop_back();
        if (frame.role == Role::record)
            finished = finishRecord();
        // Once the root closes, only the end of input may follow.
        want = frames.empty() ? Want::end : Want::commaOrEnd;
    }

    std::optional<WorkflowRecord> next()
    {
        // Reads tokens until a record closes or parsing is done; calls made after that return
        // nullopt at once.
        while (want != Want::done) {
            const bool wantsKey = want == Want::keyOrEnd || want == Want::key;
            // The role is fixed before the token is read because it sets how many string bytes the
            // lexer keeps.
            const Role role = wantsKey ? Role::other : valueRole();
            const Lexer::Token token = lexer.next(wantsKey ? kShortText : keepFor(role));
            using T = Lexer::Token;
            if (token == T::error) {
                fail();
                break;
            }
            std::optional<WorkflowRecord> finished;
            switch (want) {
            case Want::root:
                // Only an object can be a shard.
                if (token != T::beginObject || !open(true, Role::other))
                    fail();
                break;
            case Want::keyOrEnd:
            case Want::key:
                if (token == T::string) {
                    Frame& frame = frames.back();
                    // A key longer than kShortText is read truncated, so it gets no role rather
                    // than a match on its prefix.
                    const bool fits = lexer.textBytes() <= kShortText;
                    // Member roles are given only at the root and directly inside a record object;
                    // keys of any other object get other.
                    frame.memberRole = !fits               ? Role::other
                        : frames.size() == 1               ? rootMember(lexer.text())
                        : frame.role == Role::record       ? recordMember(lexer.text())
                                                           : Role::other;
                    want = Want::colon;
                } else if (token == T::endObject && want == Want::keyOrEnd) {
                    close(finished);
                } else {
                    fail();
                }
                break;
            case Want::colon:
                if (token == T::colon)
                    want = Want::value;
                else
                    fail();
                break;
            case Want::valueOrEnd:
            case Want::value:
                if (token == T::endArray && want == Want::valueOrEnd) {
                    close(finished);
                } else if (token == T::beginObject || token == T::beginArray) {
                    takeValue(role, token, true);
                    if (!open(token == T::beginObject, role))
                        fail();
                } else if (token == T::string || token == T::number || token == T::boolean || token == T::null) {
                    takeValue(role, token, false);
                    want = Want::commaOrEnd;
                } else {
                    fail();
                }
                break;
            case Want::commaOrEnd:
                if (token == T::comma)
                    want = frames.back().object ? Want::key : Want::value;
                else if (token == (frames.back().object ? T::endObject : T::endArray))
                    close(finished);
                else
                    fail();
                break;
            case Want::end:
                if (token == T::end)
                    want = Want::done;
                else
                    fail();
                break;
            case Want::done:
                break;
            }
            // The state has already moved past the closing token, so the next call carries on from
            // there.
            if (finished)
                return finished;
        }
        return std::nullopt;
    }
};

// The parser state lives on the heap behind state_.
WorkflowShardReader::WorkflowShardReader(Source source, const QString& device)
    : state_(std::make_unique<State>(std::move(source), device))
{
}

WorkflowShardReader::~WorkflowShardReader() = default;

std::optional<WorkflowRecord> WorkflowShardReader::next() { return state_->next(); }

// The zero-based index of the records list most recently opened, or -1 before any.
int WorkflowShardReader::list() const { return state_->lists - 1; }

// True only when parsing reached the end of input without error, the format, version and device
// matched (for a repeated key, its last value), at least one records list was seen and the last
// one stayed sound.
bool WorkflowShardReader::accepted() const
{
    const State& s = *state_;
    return s.want == State::Want::done && !s.failed && s.formatFits && s.versionFits && s.deviceFits && s.lists > 0
        && s.listSound;
}

int WorkflowShardReader::lists() const { return state_->lists; }

qsizetype WorkflowShardReader::skippedRecords() const { return state_->skipped; }

// QByteArrayView does not own its bytes, so the data must outlive the returned source. Each call
// copies at most pieceBytes and returns 0 once the data is used up, which the Lexer reads as a
// clean end.
WorkflowShardReader::Source WorkflowShardReader::memorySource(QByteArrayView data, qsizetype pieceBytes)
{
    return [data, pieceBytes, offset = qsizetype(0)](char* buffer, qint64 size) mutable -> qint64 {
        const qsizetype count = std::min({qsizetype(size), pieceBytes, data.size() - offset});
        std::copy_n(data.data() + offset, count, buffer);
        offset += count;
        return count;
    };
}

// The size of the three texts that can be large, summed for the budget.
qsizetype recordTexts(const WorkflowRecord& record)
{
    return record.jsonString.size() + record.name.size() + record.id.size();
}

// Keeps the records of the list being read, starting over when a new list yields its first record.
// Once the texts held pass textBudget, it drops them and ignores the rest of that list. For
// example, with a budget of 100, texts of 60 and then 50 reach 110, so that list yields no
// records.
ShardContents readWorkflowShard(const WorkflowShardReader::Source& source, const QString& device, qsizetype textBudget)
{
    WorkflowShardReader reader(source, device);
    ShardContents contents;
    std::vector<WorkflowRecord> held;
    bool overBudget = false;
    qsizetype heldTexts = 0;
    int heldList = -1;
    while (std::optional<WorkflowRecord> record = reader.next()) {
        // list() changes only when a record of a new list comes back; a list that returns no
        // record never resets held, which the check after the loop handles.
        if (reader.list() != heldList) {
            // Another list of the same key: the last one counts.
            held.clear();
            heldTexts = 0;
            overBudget = false;
            heldList = reader.list();
        }
        if (overBudget)
            continue;
        heldTexts += recordTexts(*record);
        if (heldTexts > textBudget) {
            overBudget = true;
            held = {};
            continue;
        }
        held.push_back(std::move(*record));
    }
    contents.accepted = reader.accepted();
    contents.skipped = reader.skippedRecords();
    contents.list = reader.lists() - 1;
    // When the last list returned no record (it was empty or all its records were skipped),
    // records is an empty vector rather than the records of an earlier list.
    if (contents.accepted && heldList != contents.list)
        contents.records.emplace(); // the last list held no record
    else if (contents.accepted && !overBudget)
        contents.records = std::move(held);
    return contents;
}

} // namespace quillery
