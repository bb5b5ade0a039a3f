#include "formats/xml/SimpleXMLParser.h"

#include "base/Logging.h"
#include "base/Utf8.h"
#include "formats/xml/XMLSaxReader.h"

#include <QFile>

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace quillery::xml {

namespace {

// The reader hands over well-formed UTF-8 only. A leading U+FEFF is a character of the name or
// text here (a valid name character, or a reference in the text), not a byte-order mark to drop
// as QString::fromUtf8 does.
QString textOf(QByteArrayView utf8)
{
    std::optional<QString> text = decodeUtf8Strictly(utf8, ByteOrderMark::keep);
    Q_ASSERT(text);
    return text ? *std::move(text) : QString();
}

// Element and attribute names repeat throughout a document: each distinct name is converted once
// and its text shared by every node that bears it.
class NameTable {
public:
    QString text(std::string_view utf8)
    {
        if (const auto found = names_.find(utf8); found != names_.end())
            return found->second;
        QString text = textOf(utf8);
        if (names_.size() < kCapacity)
            names_.emplace(std::string(utf8), text);
        return text;
    }

private:
    // Beyond this many distinct names, further ones are converted each time instead of kept.
    static constexpr std::size_t kCapacity = 4096;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> names_;
};

class TreeBuilder final : public SaxHandler {
public:
    void startElement(std::string_view name, std::span<const SaxAttribute> attributes) override
    {
        Attributes nodeAttributes;
        nodeAttributes.reserve(qsizetype(attributes.size()));
        if (attributes.size() <= kFewAttributes) {
            for (const SaxAttribute& attribute : attributes)
                nodeAttributes.set(names_.text(attribute.name), textOf(attribute.value));
        } else {
            // The reader refuses repeated names, but a search per attribute would make an element
            // of very many attributes quadratic: look names up in a set instead.
            seenNames_.clear();
            for (const SaxAttribute& attribute : attributes) {
                if (seenNames_.insert(attribute.name).second)
                    nodeAttributes.appendNew(names_.text(attribute.name), textOf(attribute.value));
                else
                    nodeAttributes.set(names_.text(attribute.name), textOf(attribute.value));
            }
        }
        XMLPtr node = XML::make(names_.text(name), std::move(nodeAttributes));
        if (!root)
            root = node;
        else if (depth_ > 0)
            open_[depth_ - 1].node->appendChild(node);
        if (open_.size() == depth_)
            open_.emplace_back();
        Open& opened = open_[depth_++];
        opened.node = std::move(node);
        opened.text.resize(0);
        opened.hasText = false;
    }

    void endElement() override
    {
        if (depth_ == 0)
            return;
        Open& closing = open_[--depth_];
        if (closing.hasText)
            closing.node->setValue(textOf(closing.text));
        closing.node.reset();
    }

    void characters(std::string_view text) override
    {
        if (depth_ == 0)
            return;
        Open& current = open_[depth_ - 1];
        current.text.append(text.data(), qsizetype(text.size()));
        current.hasText = true;
    }

    XMLPtr root;

private:
    // An open element and the UTF-8 of its direct text so far, made into its value when it ends.
    struct Open {
        XMLPtr node;
        QByteArray text;
        bool hasText = false;
    };
    // open_[0, depth_) are the open elements; entries above keep their buffers for reuse.
    std::vector<Open> open_;
    std::size_t depth_ = 0;
    NameTable names_;
    // Up to this many attributes of an element are checked for repeats pairwise.
    static constexpr std::size_t kFewAttributes = 16;
    std::unordered_set<std::string_view> seenNames_;
};

} // namespace

SimpleXMLParser::SimpleXMLParser(QByteArray data, ReadOptions options) : data_(std::move(data)), options_(options) {}

bool SimpleXMLParser::parse()
{
    TreeBuilder builder;
    parseError_ = readXML(data_, builder, options_, OtherMarkup::dropped);
    root_ = std::move(builder.root);
    return !parseError_;
}

namespace {

XMLPtr readTopElement(QByteArray data, ReadOptions options)
{
    SimpleXMLParser parser(std::move(data), options);
    if (!parser.parse() || !parser.root())
        return nullptr;
    return parser.root()->detachedCopy();
}

} // namespace

XMLPtr XML::parse(QByteArrayView data)
{
    return readTopElement(QByteArray::fromRawData(data.data(), data.size()), {});
}

XMLPtr XML::parseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcFormats).noquote() << QStringLiteral("XML: cannot read the file:") << file.errorString();
        return nullptr;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCDebug(lcFormats).noquote() << QStringLiteral("XML: cannot read the file:") << file.errorString();
        return nullptr;
    }
    return parse(data);
}

XMLPtr XML::parseResource(const QString& name) { return parseFile(QStringLiteral(":/") + name); }

XMLPtr XML::parseText(QStringView text, QStringConverter::Encoding encoding)
{
    // A text that the encoding cannot hold whole is refused rather than read with substitutes.
    if (!text.isValidUtf16())
        return nullptr;
    if (encoding == QStringConverter::Latin1) {
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                return nullptr;
        }
    }
    // Once the text is known to fit, the reader is given its UTF-8, which it reads natively; the
    // document's declared encoding described the bytes the text came from, not these.
    return readTopElement(text.toUtf8(), {.ignoreDeclaredEncoding = true});
}

} // namespace quillery::xml
