#include "platform/XmlPlistReader.h"

#include "base/Utf8.h"
#include "platform/PlistTextCache.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillery {

namespace {

using namespace std::string_view_literals;

// The prologs the settings writers produce; any other is left to the general reader.
constexpr std::string_view kDeclarations[] = {
    R"(<?xml version="1.0" encoding="UTF-8"?>)"sv,
    R"(<?xml version="1.0" encoding="utf-8"?>)"sv,
    R"(<?xml version="1.0"?>)"sv,
};
constexpr std::string_view kDocumentType =
    R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)"sv;
constexpr std::string_view kPlistStarts[] = {R"(<plist version="1.0">)"sv, "<plist>"sv};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Texts of the form [-]digits without leading zeros. Nothing outside -2^63 … 2^63 - 1: the general
// reader keeps larger numbers apart from the negative ones with the same 64 bits.
std::optional<qint64> integerText(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (magnitude > (std::uint64_t(1) << 63) - (negative ? 0 : 1))
        return std::nullopt;
    return static_cast<qint64>(negative ? std::uint64_t(0) - magnitude : magnitude);
}

// Decimal texts ([+-]digits[.digits][e[+-]digits]). Values that overflow or underflow, the
// infinities and NaN are left to the general reader, which keeps them apart from finite numbers.
std::optional<double> realText(std::string_view text)
{
    std::string_view body = text;
    bool negative = false;
    if (body.starts_with('+') || body.starts_with('-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const auto digitsAt = [&](std::size_t at) {
        std::size_t n = at;
        while (n < body.size() && body[n] >= '0' && body[n] <= '9')
            ++n;
        return n - at;
    };
    std::size_t at = digitsAt(0);
    if (at == 0)
        return std::nullopt;
    if (at < body.size() && body[at] == '.') {
        const std::size_t fraction = digitsAt(at + 1);
        if (fraction == 0)
            return std::nullopt;
        at += 1 + fraction;
    }
    if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
        ++at;
        if (at < body.size() && (body[at] == '+' || body[at] == '-'))
            ++at;
        const std::size_t exponent = digitsAt(at);
        if (exponent == 0)
            return std::nullopt;
        at += exponent;
    }
    if (at != body.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return negative ? -value : value;
}

class Parser {
public:
    Parser(QByteArrayView bytes, const QString& streamedKey, const std::function<void(Value&&)>& streamedEntry,
           const QString& skippedKey, const std::function<bool(std::size_t)>& keepsSkipped)
        : p_(bytes.data()),
          end_(bytes.data() + bytes.size()),
          streamedKey_(streamedKey),
          streamedEntry_(streamedEntry),
          skippedKey_(skippedKey),
          keepsSkipped_(keepsSkipped)
    {
    }

    // True when the whole document was read; the root is then in result_ or rootDictionary_.
    bool run()
    {
        if (!prolog())
            return false;
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ != '<')
                return false;
            if (stack_.empty() && (result_ || rootDictionary_)) {
                if (!consume("</plist>"))
                    return false;
                skipSpace();
                return p_ == end_;
            }
            if (!element())
                return false;
        }
    }

    std::optional<Value> result_;
    // A root dictionary with entries, kept apart so that the caller can take it without a copy.
    std::optional<Dictionary> rootDictionary_;

private:
    struct Frame {
        bool isDictionary = false;
        // The root dictionary's array whose elements go to the streamed entry callback.
        bool streamed = false;
        // Inside a skipped value: read, but nothing is kept (dictionaries keep their keys, to tell
        // a repeated one, with null values).
        bool discarded = false;
        bool hasKey = false;
        QString key;
        Dictionary dictionary;
        ValueList list;
    };

    bool prolog()
    {
        for (const std::string_view declaration : kDeclarations) {
            if (consume(declaration))
                break;
        }
        skipSpace();
        if (consume(kDocumentType))
            skipSpace();
        for (const std::string_view start : kPlistStarts) {
            if (consume(start))
                return true;
        }
        return false;
    }

    // One element, or the end tag of the open container.
    bool element()
    {
        if (consume("</")) {
            if (stack_.empty())
                return false;
            Frame& frame = stack_.back();
            if (!consume(frame.isDictionary ? "dict>"sv : "array>"sv) || frame.hasKey)
                return false;
            if (stack_.size() == 1 && frame.isDictionary) {
                rootDictionary_ = std::move(frame.dictionary);
                stack_.pop_back();
                return true;
            }
            if (isStreamedEntry() && skipsInThisEntry())
                frame.dictionary.erase(skippedKey_);
            Value value = frame.isDictionary ? Value(std::move(frame.dictionary))
                                             : Value(frame.streamed ? ValueList() : std::move(frame.list));
            stack_.pop_back();
            return complete(std::move(value));
        }
        // The plist element, the open containers and this one.
        if (int(stack_.size()) + 2 > XmlPlistReader::kMaxElementDepth)
            return false;
        if (stack_.empty() && (result_ || rootDictionary_))
            return false;
        const bool keyExpected = !stack_.empty() && stack_.back().isDictionary && !stack_.back().hasKey;
        if (consume("<key>")) {
            std::optional<QString> key = keyExpected ? text("</key>"sv) : std::nullopt;
            if (!key)
                return false;
            Frame& frame = stack_.back();
            frame.key = std::move(*key);
            frame.hasKey = true;
            return true;
        }
        if (keyExpected)
            return false;
        if (consume("<string>")) {
            std::optional<QString> string = text("</string>"sv);
            return string && complete(Value(std::move(*string)));
        }
        if (consume("<integer>")) {
            const std::optional<std::string_view> digits = plainText("</integer>"sv);
            const std::optional<qint64> integer = digits ? integerText(*digits) : std::nullopt;
            return integer && complete(Value(*integer));
        }
        if (consume("<real>")) {
            const std::optional<std::string_view> digits = plainText("</real>"sv);
            const std::optional<double> real = digits ? realText(*digits) : std::nullopt;
            return real && complete(Value(*real));
        }
        if (consume("<true/>"))
            return complete(Value(true));
        if (consume("<false/>"))
            return complete(Value(false));
        if (consume("<string/>"))
            return complete(Value(QString()));
        if (consume("<dict>")) {
            const bool discarded = skipsNextValue();
            Frame& frame = stack_.emplace_back();
            frame.isDictionary = true;
            frame.discarded = discarded;
            return true;
        }
        if (consume("<array>")) {
            const bool streamed = streamedEntry_ && stack_.size() == 1 && stack_.back().isDictionary
                                  && stack_.back().key == streamedKey_;
            const bool discarded = skipsNextValue();
            Frame& frame = stack_.emplace_back();
            frame.streamed = streamed;
            frame.discarded = discarded;
            return true;
        }
        if (consume("<dict/>"))
            return complete(Value(Dictionary()));
        if (consume("<array/>"))
            return complete(Value(ValueList()));
        return false;
    }

    // Puts a finished value into its container.
    bool complete(Value&& value)
    {
        if (stack_.empty()) {
            result_ = std::move(value);
            return true;
        }
        const bool skipped = skipsNextValue();
        Frame& frame = stack_.back();
        if (frame.isDictionary) {
            // The writers' keys mostly come in order, so the end is the place to look first.
            const std::size_t entries = frame.dictionary.size();
            frame.dictionary.emplace_hint(frame.dictionary.end(), std::move(frame.key),
                                          skipped ? Value() : std::move(value));
            frame.key = QString();
            frame.hasKey = false;
            // A repeated key is left to the general reader.
            if (frame.dictionary.size() == entries)
                return false;
        } else if (frame.streamed) {
            ++streamedCount_;
            streamedEntry_(std::move(value));
        } else if (!skipped) {
            frame.list.push_back(std::move(value));
        }
        return true;
    }

    // Whether the open container is a dictionary handed to the streamed entry callback.
    bool isStreamedEntry() const
    {
        return stack_.size() == 3 && stack_[1].streamed && stack_.back().isDictionary;
    }

    // Whether the value read next is not kept: it is inside a skipped value, or is the one under
    // the skipped key of a streamed dictionary.
    bool skipsNextValue() const
    {
        if (stack_.empty())
            return false;
        const Frame& frame = stack_.back();
        return frame.discarded
               || (isStreamedEntry() && frame.hasKey && frame.key == skippedKey_ && skipsInThisEntry());
    }

    // Whether the streamed element being read comes without its value under the skipped key.
    bool skipsInThisEntry() const
    {
        return !skippedKey_.isEmpty() && !(keepsSkipped_ && keepsSkipped_(streamedCount_));
    }

    // The text up to endTag as a QString, entities decoded; p_ goes past endTag.
    std::optional<QString> text(std::string_view endTag)
    {
        const char* const less = static_cast<const char*>(std::memchr(p_, '<', std::size_t(end_ - p_)));
        if (!less)
            return std::nullopt;
        const std::string_view raw(p_, std::size_t(less - p_));
        // A NUL byte would end the general reader's text early.
        if (raw.find('\0') != std::string_view::npos)
            return std::nullopt;
        p_ = less;
        std::size_t amp = raw.find('&');
        if (amp == std::string_view::npos) {
            if (!consume(endTag))
                return std::nullopt;
            return texts_.text(raw.data(), raw.size());
        }
        scratch_.clear();
        std::size_t from = 0;
        for (; amp != std::string_view::npos; amp = raw.find('&', from)) {
            scratch_.append(raw.substr(from, amp - from));
            const std::size_t semicolon = raw.find(';', amp);
            if (semicolon == std::string_view::npos)
                return std::nullopt;
            const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
            if (name == "amp"sv)
                scratch_ += '&';
            else if (name == "lt"sv)
                scratch_ += '<';
            else if (name == "gt"sv)
                scratch_ += '>';
            else if (name == "quot"sv)
                scratch_ += '"';
            else if (name == "apos"sv)
                scratch_ += '\'';
            else if (!characterReference(name))
                return std::nullopt;
            from = semicolon + 1;
        }
        scratch_.append(raw.substr(from));
        if (!consume(endTag))
            return std::nullopt;
        return texts_.text(scratch_.data(), scratch_.size());
    }

    // "#65" or "#x41": a scalar value other than U+0000, without leading zeros (the general reader
    // refuses U+0000 and references longer than eight characters).
    bool characterReference(std::string_view name)
    {
        if (!name.starts_with('#'))
            return false;
        name.remove_prefix(1);
        int base = 10;
        if (name.starts_with('x')) {
            base = 16;
            name.remove_prefix(1);
        }
        if (name.empty() || name.size() > 7 || name.front() == '0')
            return false;
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), code, base);
        if (error != std::errc() || end != name.data() + name.size() || code == 0 || code > 0x10FFFF
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        appendUtf8(scratch_, char32_t(code));
        return true;
    }

    // The text up to endTag, which must hold no markup or entity; p_ goes past endTag.
    std::optional<std::string_view> plainText(std::string_view endTag)
    {
        const char* const less = static_cast<const char*>(std::memchr(p_, '<', std::size_t(end_ - p_)));
        if (!less)
            return std::nullopt;
        const std::string_view raw(p_, std::size_t(less - p_));
        p_ = less;
        if (!consume(endTag))
            return std::nullopt;
        return raw;
    }

    bool consume(std::string_view expected)
    {
        if (std::size_t(end_ - p_) < expected.size() || std::memcmp(p_, expected.data(), expected.size()) != 0)
            return false;
        p_ += expected.size();
        return true;
    }

    void skipSpace()
    {
        while (p_ != end_ && isSpace(*p_))
            ++p_;
    }

    const char* p_;
    const char* const end_;
    const QString& streamedKey_;
    const std::function<void(Value&&)>& streamedEntry_;
    const QString& skippedKey_;
    const std::function<bool(std::size_t)>& keepsSkipped_;
    // Elements of the streamed array handed over so far: the index of the one being read.
    std::size_t streamedCount_ = 0;
    std::vector<Frame> stack_;
    PlistTextCache texts_;
    std::string scratch_;
};

} // namespace

void XmlPlistReader::streamRootArray(const QString& key, std::function<void(Value&&)> entry, const QString& skippedKey,
                                     std::function<bool(std::size_t index)> keepsSkipped)
{
    streamedKey_ = key;
    streamedEntry_ = std::move(entry);
    skippedKey_ = skippedKey;
    keepsSkipped_ = std::move(keepsSkipped);
}

std::optional<Value> XmlPlistReader::read(QByteArrayView bytes) const
{
    Parser parser(bytes, streamedKey_, streamedEntry_, skippedKey_, keepsSkipped_);
    if (!parser.run())
        return std::nullopt;
    if (parser.rootDictionary_)
        return Value(std::move(*parser.rootDictionary_));
    return std::move(parser.result_);
}

std::optional<Dictionary> XmlPlistReader::readDictionary(QByteArrayView bytes) const
{
    Parser parser(bytes, streamedKey_, streamedEntry_, skippedKey_, keepsSkipped_);
    if (!parser.run())
        return std::nullopt;
    if (parser.rootDictionary_)
        return std::move(parser.rootDictionary_);
    if (const Dictionary* empty = parser.result_->asDictionary())
        return *empty;
    return std::nullopt;
}

} // namespace quillery
