#pragma once

#include "base/Utf8.h"
#include "formats/xml/XMLTypedReadings.h"

#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringView>

#include <charconv>
#include <concepts>
#include <iterator>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillery::xml {

class XML;
using XMLPtr = std::shared_ptr<XML>;

// The text under which a value is stored in a node: a text unchanged, an integer or a floating-
// point number in its shortest decimal form, a Bool as "true" or "false".
class TextForm {
public:
    TextForm(QString text) : text_(std::move(text)) {}
    TextForm(QStringView text) : text_(text.toString()) {}
    TextForm(const char* utf8) : text_(decodeUtf8Leniently(utf8)) {}
    TextForm(const char16_t* text) : text_(QString::fromUtf16(text)) {}
    TextForm(bool value) : text_(value ? QStringLiteral("true") : QStringLiteral("false")) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TextForm(T value) : text_(QString::number(value))
    {
    }
    template <std::floating_point T>
    TextForm(T value)
    {
        // The shortest text that reads back as the same value of its own type (0.1f as "0.1").
        char digits[64];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
        text_ = QString::fromLatin1(digits, written.ptr - digits);
    }

    const QString& text() const& { return text_; }
    QString text() && { return std::move(text_); }

private:
    QString text_;
};

// The attributes of a node: name-value pairs in the order they were first set, names unique.
class Attributes {
public:
    using Entry = std::pair<QString, QString>;
    using const_iterator = std::vector<Entry>::const_iterator;

    Attributes() = default;
    // A repeated name keeps its first place and takes the last value.
    Attributes(std::initializer_list<std::pair<QString, TextForm>> entries);

    // Appends the attribute, or replaces the value of an existing one in place.
    void set(const QString& name, QString value);
    // Appends an attribute whose name is known not to be among them yet, without looking.
    void appendNew(QString name, QString value) { entries_.emplace_back(std::move(name), std::move(value)); }
    void reserve(qsizetype count) { entries_.reserve(std::size_t(count)); }
    // The value of the attribute, or null when there is none.
    const QString* find(QStringView name) const;

    bool isEmpty() const { return entries_.empty(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    friend bool operator==(const Attributes&, const Attributes&) = default;

private:
    std::vector<Entry> entries_;
};

// How a lookup selects: a child by position, all children with a name, or an attribute.
struct XMLSubscriptKey {
    enum class Kind { index, key, attribute };
    Kind kind = Kind::key;
    qint64 index = 0;
    QString name; // the element name of `key`, the attribute name of `attribute`

    static XMLSubscriptKey atIndex(qint64 index) { return {Kind::index, index, {}}; }
    static XMLSubscriptKey named(QString name) { return {Kind::key, 0, std::move(name)}; }
    static XMLSubscriptKey attribute(QString name) { return {Kind::attribute, 0, std::move(name)}; }
    // A decimal integer within 64 bits ("[+-]digits") is an index; otherwise a key that starts
    // with "$" names an attribute; anything else is an element name.
    static XMLSubscriptKey fromText(QStringView text);
};

// Walks the nodes of a lookup result.
class XMLSubscriptResultIterator {
public:
    explicit XMLSubscriptResultIterator(std::vector<XMLPtr> nodes) : xmls(std::move(nodes)) {}
    // The next node, or null once all were given.
    XMLPtr next();

    std::vector<XMLPtr> xmls;
    qsizetype index = 0;
};

// What a lookup found, with the path of lookups that led to it (".item.0.$id"). A failed lookup
// is a null result whose message is that path followed by the reason; further lookups on it keep
// that message.
class XMLSubscriptResult : public StringProvider<XMLSubscriptResult> {
public:
    enum class Kind {
        null,   // a failed lookup
        xml,    // exactly one node
        array,  // one or more nodes that share a name
        string, // an attribute value
    };

    static XMLSubscriptResult failure(QString message);
    static XMLSubscriptResult single(XMLPtr node, QString path);
    // `nodes` must not be empty.
    static XMLSubscriptResult list(std::vector<XMLPtr> nodes, QString path);
    static XMLSubscriptResult attributeValue(QString value, QString path);

    Kind kind() const { return kind_; }
    // Empty for a null result.
    const QString& path() const { return path_; }
    // The message of a null result; empty for the others.
    QString failureMessage() const { return kind_ == Kind::null ? message_ : QString(); }

    XMLSubscriptResult operator[](QStringView key) const { return subscript(XMLSubscriptKey::fromText(key)); }
    XMLSubscriptResult subscript(const XMLSubscriptKey& key) const;

    // The node of an xml result, the first of an array; null otherwise.
    XMLPtr node() const;
    Required<XMLPtr> requireNode() const;
    // One node for an xml result, the list of an array; nothing otherwise.
    std::optional<std::vector<XMLPtr>> nodeList() const;
    Required<std::vector<XMLPtr>> requireNodeList() const;

    // Nothing for a null result, the node's value for xml, the first node's for an array, the
    // attribute value for string.
    std::optional<QString> text() const;

    XMLSubscriptResultIterator makeIterator() const { return XMLSubscriptResultIterator(nodes_); }
    // Range-for walks the nodes: none for null and string results.
    std::vector<XMLPtr>::const_iterator begin() const { return nodes_.begin(); }
    std::vector<XMLPtr>::const_iterator end() const { return nodes_.end(); }

private:
    XMLSubscriptResult(Kind kind, std::vector<XMLPtr> nodes, QString value, QString path, QString message);

    Kind kind_ = Kind::null;
    std::vector<XMLPtr> nodes_; // one for xml, the list for array
    QString value_;             // the attribute value of string
    QString path_;
    QString message_;
};

// One element of an XML document tree: its name (with its prefix when it has one), attributes in
// document order, the character data directly inside it, its child elements, and the node it was
// last appended to.
//
// Nodes are shared: a node may stand in the children of several nodes; `parent` names the last one
// it was appended to and does not keep it alive. A tree is built and read by one thread at a time.
// Destroying a tree, and writing it, take constant stack whatever its depth.
class XML : public std::enable_shared_from_this<XML>, public StringProvider<XML> {
    struct MakeKey {
        explicit MakeKey() = default;
    };

public:
    // A node without children and without parent; no value leaves `value` absent.
    static XMLPtr make(QString name, Attributes attributes = {}, std::optional<TextForm> value = std::nullopt);
    XML(MakeKey, QString name, Attributes attributes, std::optional<QString> value);
    ~XML();
    XML(const XML&) = delete;
    XML& operator=(const XML&) = delete;

    const QString& name() const { return name_; }
    void setName(QString name) { name_ = std::move(name); }

    const Attributes& attributes() const { return attributes_; }
    Attributes& attributes() { return attributes_; }
    XML& setAttribute(const QString& name, TextForm value);
    XML& setAttributes(std::initializer_list<std::pair<QString, TextForm>> attributes);
    XML& setAttributes(const Attributes& attributes);

    const std::optional<QString>& value() const { return value_; }
    void setValue(std::optional<QString> value) { value_ = std::move(value); }
    // The value, for the typed readings.
    std::optional<QString> text() const { return value_; }

    const std::vector<XMLPtr>& children() const { return children_; }
    XMLPtr parent() const { return parent_.lock(); }

    // Appends the node to the children and makes this node its parent; returns this node.
    // Appending this node itself or a node that holds it somewhere below would make the tree a
    // cycle: the program stops with "can not add self to xml children list!".
    XML& appendChild(const XMLPtr& child);
    // appendChild() for each node in order (those before an offending node are appended first).
    XML& appendChildren(std::span<const XMLPtr> children);

    // A new top node with this node's name, attributes and value, which takes over this node's
    // children (they name it as parent; this node's list stays as it is).
    XMLPtr detachedCopy() const;

    XMLSubscriptResult operator[](QStringView key) const { return subscript(XMLSubscriptKey::fromText(key)); }
    XMLSubscriptResult subscript(const XMLSubscriptKey& key) const;

    // The indented text of this node and everything below it: one element per line, one tab per
    // level, attributes in order, the value trimmed of white space and line breaks at both ends,
    // "&", double quote, apostrophe, ">" and "<" escaped as entities, carriage returns (and tabs and
    // line breaks in attribute values) as character references so that they read back unchanged,
    // a line break after every line. A node without value is written self-closing; one whose value
    // trims to nothing as an empty start-end pair.
    QString serializedText() const;
    // Appends that text, indented as if this node stood at indentLevel, to output.
    void serialize(int indentLevel, QString& output) const;

    // Reads a document and returns its top element as a node without parent, or null when the
    // text is not well-formed or holds no element (the parser's message goes to the formats
    // logging category). External resources are never read.
    static XMLPtr parse(QByteArrayView data);
    // The same over a file's contents, or a Qt resource named ":/name".
    static XMLPtr parseFile(const QString& path);
    static XMLPtr parseResource(const QString& name);
    // The same over a text, when `encoding` can hold every character of it (null otherwise). The
    // encoding the document declares is not consulted: it described bytes the text no longer is.
    static XMLPtr parseText(QStringView text, QStringConverter::Encoding encoding);

private:
    bool holdsBelow(const XML* node) const;

    QString name_;
    Attributes attributes_;
    std::optional<QString> value_;
    std::vector<XMLPtr> children_;
    std::weak_ptr<XML> parent_;
    // Whether some node ever took this one as a child; a node that was never appended cannot be
    // below any other, so appending to it needs no cycle search.
    bool wasAppended_ = false;
};

} // namespace quillery::xml
