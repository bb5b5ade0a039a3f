#include "formats/json/JSONFormatter.h"

#include "text/Graphemes.h"
#include "base/Json.h"
#include "base/Utf8.h"
#include "text/CharacterTests.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace quillery {

namespace {

// The user-perceived characters of a text, as views into it.
class Characters {
public:
    explicit Characters(const QString& text) : text_(text), boundaries_(graphemeBoundaries(text)) {}

    qsizetype size() const { return qsizetype(boundaries_.size()) - 1; }
    QStringView operator[](qsizetype i) const
    {
        return QStringView(text_).sliced(boundaries_[i], boundaries_[i + 1] - boundaries_[i]);
    }

private:
    const QString& text_;
    std::vector<qsizetype> boundaries_;
};

// A cursor over an array that the formatter and its string reader share, so that what one
// consumes the other does not see again. `head` is the element last consumed.
template <typename Array>
class ArrayIterator {
public:
    using Element = decltype(std::declval<const Array&>()[0]);

    explicit ArrayIterator(const Array& array) : array_(array) {}

    std::optional<Element> next()
    {
        if (head_ + 1 >= array_.size())
            return std::nullopt;
        return array_[++head_];
    }

    std::optional<Element> peek() const
    {
        if (head_ + 1 >= array_.size())
            return std::nullopt;
        return array_[head_ + 1];
    }

private:
    const Array& array_;
    qsizetype head_ = -1;
};

using CharacterIterator = ArrayIterator<Characters>;

bool is(QStringView character, char16_t c)
{
    return character.size() == 1 && character[0] == c;
}

bool isOpening(QStringView character) { return is(character, u'{') || is(character, u'['); }
bool isClosing(QStringView character) { return is(character, u'}') || is(character, u']'); }

// Line breaks that end a string token; a CR LF pair is one character and is not among them.
bool isLineBreak(QStringView character)
{
    if (character.size() != 1)
        return false;
    const char16_t c = character[0].unicode();
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

void skipHorizontalWhitespace(CharacterIterator& characters)
{
    while (const auto next = characters.peek()) {
        if (!isHorizontalWhitespace(*next))
            return;
        characters.next();
    }
}

// Decodes a complete string token and writes it again with slashes and non-ASCII characters raw;
// the token itself when it does not decode.
QString unescapeString(const QString& token)
{
    const std::optional<json::Json> parsed = json::parseText(u'[' + token + u']');
    if (!parsed || parsed->size() != 1 || !parsed->front().is_string())
        return token;
    const std::optional<QByteArray> written = json::write(parsed->front(), {.escapeSlashes = false});
    return written ? decodeUtf8Leniently(*written) : token;
}

// Reads a string token; the iterator stands on its opening quote.
QString readString(CharacterIterator& characters, bool unescape)
{
    const auto finish = [unescape](const QString& token) { return unescape ? unescapeString(token) : token; };
    QString token(u'"');
    bool escaped = false;
    while (const auto character = characters.next()) {
        // The line break is dropped and the text after it is read as outside a string.
        if (isLineBreak(*character))
            return token;
        token += *character;
        if (escaped)
            escaped = false;
        else if (is(*character, u'\\'))
            escaped = true;
        else if (is(*character, u'"'))
            return finish(token);
    }
    return finish(token);
}

} // namespace

QString JSONFormatter::format(const QString& text, const QString& indentUnit, const QString& newline,
                              const QString& separator, bool unescape)
{
    const Characters array(text);
    CharacterIterator characters(array);
    QString out;
    out.reserve(text.size() + text.size() / 2);
    int depth = 0;
    const auto startLine = [&] {
        out += newline;
        for (int i = 0; i < depth; ++i)
            out += indentUnit;
    };

    while (const auto character = characters.next()) {
        const QStringView c = *character;
        if (isOpening(c)) {
            out += c;
            skipHorizontalWhitespace(characters);
            const auto next = characters.peek();
            if (next && isClosing(*next)) {
                out += *next;
                characters.next();
            } else {
                ++depth;
                startLine();
            }
        } else if (isClosing(c)) {
            // A stray closing bracket must not make later lines indent negatively.
            depth = std::max(0, depth - 1);
            startLine();
            out += c;
        } else if (is(c, u'"')) {
            out += readString(characters, unescape);
        } else if (is(c, u',')) {
            skipHorizontalWhitespace(characters);
            out += u',';
            const auto next = characters.peek();
            // A closing bracket starts its own line.
            if (!(next && isClosing(*next)))
                startLine();
        } else if (is(c, u':')) {
            out += u':';
            out += separator;
        } else if (!isHorizontalWhitespace(c)) {
            out += c;
        }
    }
    return out;
}

QString JSONFormatter::beautify(const QString& text, const QString& indentUnit, bool unescape)
{
    return format(text, indentUnit, QStringLiteral("\n"), QStringLiteral(" "), unescape);
}

QString JSONFormatter::minify(const QString& text, bool unescape)
{
    return format(text, QString(), QString(), QString(), unescape);
}

} // namespace quillery
