/*
 * Parses CSV rows from either an in-memory string or a source of Unicode scalars, behind one
 * CSVReader. Both inputs run the same row parser through a cursor. SourceCursor pulls scalars one
 * at a time and can push one back. StringCursor walks UTF-16 units and copies runs between special
 * characters as slices. start reads and NFC-normalises the header when configured, and each
 * readRow then becomes the current row for lookups by name. ScalarSet stores the trimming
 * whitespace as an ASCII bitmap plus a sorted vector of larger scalars.
 */
#include "formats/csv/CSVReader.h"

#include "base/LargeBuffers.h"
#include "text/CharacterSets.h"

#include <unicode/uniset.h>

#include <QtGlobal>

#include <algorithm>

namespace quillery::csv {

namespace {

constexpr char32_t kQuote = U'"';
constexpr char32_t kLineFeed = U'\n';
constexpr char32_t kCarriageReturn = U'\r';

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Scalars above U+FFFF become a surrogate pair; U+1F600, for example, is appended as D83D DE00.
void appendScalar(QString& text, char32_t c)
{
    if (c > 0xFFFF) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(char16_t(c));
    }
}

// What ended the text of a field.
enum class Stop {
    lineFeed,
    carriageReturn,
    delimiter,
    end,
};

// Scalar-by-scalar scans, for any cursor with next().
template <typename Cursor>
Stop scanUnquotedByScalar(Cursor& in, char32_t c, char32_t delimiter, QString& field)
{
    // c has already been consumed. Testing it before appending lets the field stay empty when the
    // field starts at a stop, and the stop scalar is never appended.
    for (;;) {
        if (c == kLineFeed)
            return Stop::lineFeed;
        if (c == kCarriageReturn)
            return Stop::carriageReturn;
        if (c == delimiter)
            return Stop::delimiter;
        appendScalar(field, c);
        const std::optional<char32_t> n = in.next();
        if (!n)
            return Stop::end;
        c = *n;
    }
}

template <typename Cursor>
bool scanQuotedByScalar(Cursor& in, QString& field)
{
    // The closing quote is consumed but not appended; readQuoted handles whatever follows it.
    for (;;) {
        const std::optional<char32_t> n = in.next();
        if (!n)
            return false;
        if (*n == kQuote)
            return true;
        appendScalar(field, *n);
    }
}

// Scalars from a source, with one pushed back.
class SourceCursor {
public:
    explicit SourceCursor(ScalarSource& source) : source_(source) {}

    std::optional<char32_t> next()
    {
        // Only one scalar can be held, so a second pushBack before next() would replace the first.
        if (back_) {
            const char32_t c = *back_;
            back_.reset();
            return c;
        }
        return source_.next();
    }
    void pushBack(char32_t c) { back_ = c; }

    Stop scanUnquoted(char32_t c, char32_t delimiter, QString& field)
    {
        return scanUnquotedByScalar(*this, c, delimiter, field);
    }
    // Appends up to the next quote, which is consumed; false when the input ends first.
    bool scanQuoted(QString& field) { return scanQuotedByScalar(*this, field); }

private:
    ScalarSource& source_;
    std::optional<char32_t> back_;
};

// Scalars of a text, walked by UTF-16 unit; runs without special characters are copied as slices.
// A lone surrogate is a scalar of its own.
class StringCursor {
public:
    // position is a reference to the input's own offset, so progress outlives this cursor, which
    // is rebuilt for every row.
    StringCursor(QStringView text, qsizetype& position, char32_t delimiter)
        : text_(text), position_(position), bySlices_(!isSurrogate(delimiter))
    {
        // A delimiter above U+FFFF is split into its two units. delimiterSecond_ stays 0 for a
        // one-unit delimiter such as a tab.
        if (delimiter > 0xFFFF) {
            delimiterFirst_ = QChar::highSurrogate(delimiter);
            delimiterSecond_ = QChar::lowSurrogate(delimiter);
        } else {
            delimiterFirst_ = char16_t(delimiter);
        }
    }

    std::optional<char32_t> next()
    {
        if (position_ >= text_.size())
            return std::nullopt;
        const char16_t unit = text_[position_].unicode();
        if (QChar::isHighSurrogate(unit) && position_ + 1 < text_.size()) {
            const char16_t low = text_[position_ + 1].unicode();
            if (QChar::isLowSurrogate(low)) {
                position_ += 2;
                return QChar::surrogateToUcs4(unit, low);
            }
        }
        ++position_;
        return unit;
    }
    // Steps back by the width of c, so it is correct only for the scalar that next() returned
    // last.
    void pushBack(char32_t c) { position_ -= c > 0xFFFF ? 2 : 1; }

    Stop scanUnquoted(char32_t c, char32_t delimiter, QString& field)
    {
        if (!bySlices_)
            return scanUnquotedByScalar(*this, c, delimiter, field);
        // c has already been consumed by next(). For "ab,c", after next() returned 'a' the
        // position is 1, so start is 0.
        const qsizetype start = position_ - (c > 0xFFFF ? 2 : 1);
        const qsizetype size = text_.size();
        const char16_t* units = text_.utf16();
        for (qsizetype i = start; i < size; ++i) {
            const char16_t unit = units[i];
            // Only LF, CR and the delimiter's first unit can end an unquoted field; quotes inside
            // it are ordinary text.
            if (unit != u'\n' && unit != u'\r' && unit != delimiterFirst_)
                continue;
            Stop stop;
            qsizetype after = i + 1;
            if (unit == u'\n') {
                stop = Stop::lineFeed;
            } else if (unit == u'\r') {
                stop = Stop::carriageReturn;
            } else if (delimiterSecond_ == 0) {
                stop = Stop::delimiter;
            } else if (i + 1 < size && units[i + 1] == delimiterSecond_) {
                stop = Stop::delimiter;
                after = i + 2;
            } else {
                continue;
            }
            // The field takes units [start, i), and the position moves past the stop units so they
            // are consumed.
            append(field, start, i);
            position_ = after;
            return stop;
        }
        append(field, start, size);
        position_ = size;
        return Stop::end;
    }

    bool scanQuoted(QString& field)
    {
        const qsizetype quote = text_.indexOf(u'"', position_);
        // Without a closing quote, the rest of the text joins the field and false ends the row.
        const qsizetype end = quote < 0 ? text_.size() : quote;
        append(field, position_, end);
        position_ = quote < 0 ? end : end + 1;
        return quote >= 0;
    }

private:
    void append(QString& field, qsizetype from, qsizetype to) const
    {
        // An empty range is skipped. An empty field takes the slice as a new string rather than
        // appending to it.
        if (from == to)
            return;
        if (field.isEmpty())
            field = text_.sliced(from, to - from).toString();
        else
            field.append(text_.sliced(from, to - from));
    }

    QStringView text_;
    qsizetype& position_;
    bool bySlices_;
    char16_t delimiterFirst_ = 0;
    char16_t delimiterSecond_ = 0;
};

// A CR ends the row; an LF right after it belongs to the line end.
template <typename Cursor>
void finishCarriageReturn(Cursor& in)
{
    // A following LF is consumed; any other scalar goes back to the cursor. At the end of the
    // input nothing is pushed back, so CR, CRLF and LF each end exactly one row.
    if (const std::optional<char32_t> n = in.next(); n && *n != kLineFeed)
        in.pushBack(*n);
}

// Reads the rest of an unquoted field that starts with c; true when the row goes on.
template <typename Cursor>
bool readUnquoted(Cursor& in, char32_t c, const CSVReader::Configuration& configuration, QString& field)
{
    const Stop stop = in.scanUnquoted(c, configuration.delimiter, field);
    if (stop == Stop::carriageReturn)
        finishCarriageReturn(in);
    // The field is replaced only when trimming actually shortened it.
    if (configuration.trimFields) {
        const QStringView trimmed =
            trimScalars(field, [&](char32_t s) { return configuration.whitespaces.contains(s); });
        if (trimmed.size() != field.size())
            field = trimmed.toString();
    }
    // Only a delimiter continues the row; LF, CR and the end of the input all close it.
    return stop == Stop::delimiter;
}

// Reads a quoted field whose opening quote is consumed; true when the row goes on.
template <typename Cursor>
bool readQuoted(Cursor& in, const CSVReader::Configuration& configuration, QString& field)
{
    for (;;) {
        // An unterminated quoted field ends the row with the text gathered so far.
        if (!in.scanQuoted(field))
            return false;
        std::optional<char32_t> d = in.next();
        if (configuration.trimFields) {
            // With trimming on, whitespace between the closing quote and the delimiter or line end
            // is skipped.
            while (d && configuration.whitespaces.contains(*d))
                d = in.next();
        }
        if (!d || *d == kLineFeed)
            return false;
        if (*d == kCarriageReturn) {
            finishCarriageReturn(in);
            return false;
        }
        if (*d == configuration.delimiter)
            return true;
        // A doubled quote, or a stray scalar after a quote: one quote, and the scalar is dropped.
        field += u'"';
    }
}

// The row gathered in `fields`, which is left empty for the next row. Fields are gathered in a
// vector because appending to a QStringList one by one grows slower than linearly on long rows.
QStringList takeRow(std::vector<QString>& fields)
{
    // The strings are moved into the row, not copied.
    QStringList row(std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
    fields.clear();
    // After a row of more than 4096 fields, the vector is replaced so that one wide row does not
    // keep its memory for every later row.
    constexpr std::size_t kKeptCapacity = 4096;
    if (fields.capacity() > kKeptCapacity)
        fields = std::vector<QString>();
    return row;
}

template <typename Cursor>
std::optional<QStringList> readRowFrom(Cursor& in, const CSVReader::Configuration& configuration,
                                       std::vector<QString>& fields)
{
    std::optional<char32_t> c = in.next();
    // Only an input that is already exhausted at the start of a row gives nothing. This is why
    // "a\n" yields a single row and no empty trailing row.
    if (!c)
        return std::nullopt;
    for (;;) {
        if (configuration.trimFields) {
            while (c && configuration.whitespaces.contains(*c))
                c = in.next();
        }
        // The input ended after a delimiter or after trimmed whitespace, so "a," gives [a, ""].
        if (!c) {
            fields.emplace_back();
            return takeRow(fields);
        }
        QString field;
        // A quote opens a quoted field only as the field's first scalar after trimming; anywhere
        // else it is literal.
        const bool rowGoesOn = *c == kQuote ? readQuoted(in, configuration, field)
                                            : readUnquoted(in, *c, configuration, field);
        fields.push_back(std::move(field));
        if (!rowGoesOn)
            return takeRow(fields);
        c = in.next();
    }
}

} // namespace

ScalarSet::ScalarSet(std::initializer_list<char32_t> scalars)
{
    for (char32_t c : scalars)
        insert(c);
}

const ScalarSet& ScalarSet::whitespaces()
{
    // Built once on first use from ICU: the tab plus every Unicode space separator. The program
    // aborts if ICU rejects the pattern.
    static const ScalarSet set = [] {
        ScalarSet result;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeSet blanks(icu::UnicodeString(u"[\\t\\p{Zs}]"), status);
        if (U_FAILURE(status))
            qFatal("The blank set does not build");
        // Each inclusive range is expanded scalar by scalar into the set.
        for (int32_t range = 0; range < blanks.getRangeCount(); ++range) {
            for (UChar32 c = blanks.getRangeStart(range); c <= blanks.getRangeEnd(range); ++c)
                result.insert(char32_t(c));
        }
        return result;
    }();
    return set;
}

void ScalarSet::insert(char32_t c)
{
    if (c < 128) {
        // ASCII scalars are bits in two 64-bit words. 9 sets bit 9 of word 0, and 100 sets bit 36
        // of word 1.
        ascii_[c / 64] |= quint64(1) << (c % 64);
        return;
    }
    // Other scalars stay in sorted order with no duplicates, which containsBeyondAscii relies on
    // for its binary search.
    const auto place = std::lower_bound(others_.begin(), others_.end(), c);
    if (place == others_.end() || *place != c)
        others_.insert(place, c);
}

void ScalarSet::remove(char32_t c)
{
    if (c < 128) {
        ascii_[c / 64] &= ~(quint64(1) << (c % 64));
        return;
    }
    const auto place = std::lower_bound(others_.begin(), others_.end(), c);
    if (place != others_.end() && *place == c)
        others_.erase(place);
}

bool ScalarSet::containsBeyondAscii(char32_t c) const
{
    return std::binary_search(others_.begin(), others_.end(), c);
}

class CSVReader::Input {
public:
    virtual ~Input() = default;
    virtual std::optional<QStringList> readRow(const Configuration& configuration) = 0;

protected:
    // The fields of the row being read; kept for the next row's.
    std::vector<QString> fields_;
};

class CSVReader::StringInput final : public Input {
public:
    explicit StringInput(QString text) : text_(std::move(text)) {}

    std::optional<QStringList> readRow(const Configuration& configuration) override
    {
        // The cursor is rebuilt with the current delimiter but advances the shared position_.
        StringCursor cursor(text_, position_, configuration.delimiter);
        std::optional<QStringList> row = readRowFrom(cursor, configuration, fields_);
        releaseReadText();
        return row;
    }

private:
    // A text held here alone can be seen by nobody else, and a row never looks back past where the
    // last one ended: what lies before that goes back to the system, a step at a time.
    void releaseReadText()
    {
        // Gives memory back in steps of at least 2^20 UTF-16 units. While the caller still holds
        // the QString passed to fromString, the text is shared and nothing is released.
        constexpr qsizetype kStep = qsizetype(1) << 20;
        if (position_ - released_ < kStep || !text_.isDetached())
            return;
        QChar* const units = text_.data(); // held alone: no copy
        // released_ becomes the boundary reported by releasePages, so the next step counts from
        // there.
        released_ = static_cast<QChar*>(releasePages(units + released_, units + position_)) - units;
    }

    QString text_;
    qsizetype position_ = 0;
    qsizetype released_ = 0; // units before this are given back
};

class CSVReader::SourceInput final : public Input {
public:
    // source_ is declared before cursor_, so it is initialised first and cursor_ binds to a live
    // source.
    explicit SourceInput(std::unique_ptr<ScalarSource> source) : source_(std::move(source)), cursor_(*source_) {}

    std::optional<QStringList> readRow(const Configuration& configuration) override
    {
        return readRowFrom(cursor_, configuration, fields_);
    }

private:
    std::unique_ptr<ScalarSource> source_;
    SourceCursor cursor_;
};

CSVReader::CSVReader(std::unique_ptr<Input> input, Configuration configuration,
                     std::shared_ptr<std::optional<CSVError>> errorSlot)
    : input_(std::move(input)), configuration_(std::move(configuration)), error_(std::move(errorSlot))
{
    // The delimiter is taken out of the whitespace set so trimming never consumes it, for example
    // a tab used as the delimiter.
    configuration_.whitespaces.remove(configuration_.delimiter);
}

CSVReader::CSVReader(CSVReader&&) noexcept = default;
CSVReader& CSVReader::operator=(CSVReader&&) noexcept = default;
CSVReader::~CSVReader() = default;

CSVResult<CSVReader> CSVReader::start(CSVReader reader)
{
    if (!reader.configuration_.hasHeaderRow)
        return reader;
    std::optional<QStringList> header = reader.readRow();
    // An empty input has no header row to read.
    if (!header)
        return CSVError::Kind::cannotReadHeaderRow;
    reader.normalizedHeader_.reserve(header->size());
    for (const QString& name : *header)
        reader.normalizedHeader_.push_back(name.normalized(QString::NormalizationForm_C));
    reader.headerRow_ = std::move(header);
    // Clearing the current row keeps the header from being read as a data row by operator[].
    reader.currentRow_.reset();
    return reader;
}

CSVResult<CSVReader> CSVReader::fromString(const QString& text, Configuration configuration)
{
    return start(CSVReader(std::make_unique<StringInput>(text), std::move(configuration),
                           std::make_shared<std::optional<CSVError>>()));
}

CSVResult<CSVReader> CSVReader::fromSource(std::unique_ptr<ScalarSource> source, Configuration configuration)
{
    // A fresh slot that no byte source writes into.
    return fromSource(std::move(source), std::move(configuration), std::make_shared<std::optional<CSVError>>());
}

CSVResult<CSVReader> CSVReader::fromSource(std::unique_ptr<ScalarSource> source, Configuration configuration,
                                           std::shared_ptr<std::optional<CSVError>> errorSlot)
{
    return start(CSVReader(std::make_unique<SourceInput>(std::move(source)), std::move(configuration),
                           std::move(errorSlot)));
}

std::optional<QStringList> CSVReader::readRow()
{
    // At the end of the input this clears the current row, and operator[] then aborts.
    currentRow_ = input_->readRow(configuration_);
    return currentRow_;
}

std::optional<qsizetype> CSVReader::columnIndex(const QString& name) const
{
    if (!headerRow_)
        return std::nullopt;
    const QString normalized = name.normalized(QString::NormalizationForm_C);
    // With duplicate header names, the first one wins.
    const auto place = std::find(normalizedHeader_.begin(), normalizedHeader_.end(), normalized);
    if (place == normalizedHeader_.end())
        return std::nullopt;
    return qsizetype(place - normalizedHeader_.begin());
}

std::optional<QString> CSVReader::operator[](const QString& name) const
{
    if (!headerRow_)
        qFatal("CSVReader.headerRow must not be nil");
    const std::optional<qsizetype> index = columnIndex(name);
    if (!index)
        return std::nullopt;
    if (!currentRow_)
        qFatal("CSVReader.currentRow must not be nil");
    // A row shorter than the header gives an empty string for the missing columns. With three
    // names and a two-field row, the third name gives "".
    if (*index >= currentRow_->size())
        return QString();
    return currentRow_->at(*index);
}

} // namespace quillery::csv
