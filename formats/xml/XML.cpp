/*
 * Implements the XML node tree: an ordered attribute list where setting an existing name replaces
 * its value, shared nodes built through make(), children held by shared pointer with a weak link
 * back to the parent, and text output. The destructor and serialize() both walk the tree with an
 * explicit stack instead of recursing, so a deep tree costs heap rather than call stack. Output
 * indents each level by one tab; a node with children gets its start tag and trimmed, escaped
 * value on one line and its end tag on a line of its own, and a childless node takes one line,
 * self-closed when it has no value.
 */
#include "formats/xml/XML.h"

#include "formats/xml/XMLWriting.h"

#include "text/CharacterSets.h"

#include <QtGlobal>

#include <unordered_set>

namespace quillery::xml {

// A name given twice keeps its first position and the last value.
Attributes::Attributes(std::initializer_list<std::pair<QString, TextForm>> entries)
{
    for (const auto& [name, value] : entries)
        set(name, value.text());
}

// Linear search by exact, case-sensitive name, so n calls on distinct names cost quadratic time; a
// duplicate replaces the value in place and keeps the order.
void Attributes::set(const QString& name, QString value)
{
    for (Entry& entry : entries_) {
        if (entry.first == name) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(name, std::move(value));
}

// Null when no attribute has this name; otherwise the value of the first match.
const QString* Attributes::find(QStringView name) const
{
    for (const Entry& entry : entries_) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

XMLPtr XML::make(QString name, Attributes attributes, std::optional<TextForm> value)
{
    std::optional<QString> text;
    if (value)
        text = std::move(*value).text();
    return std::make_shared<XML>(MakeKey(), std::move(name), std::move(attributes), std::move(text));
}

XML::XML(MakeKey, QString name, Attributes attributes, std::optional<QString> value)
    : name_(std::move(name)), attributes_(std::move(attributes)), value_(std::move(value))
{
}

XML::~XML()
{
    // Children whose last owner is this node are emptied here, one level at a time, so that
    // destroying a deep tree never recurses.
    std::vector<XMLPtr> pending = std::move(children_);
    while (!pending.empty()) {
        XMLPtr node = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means pending holds the last reference: its children are moved out before
        // the node is released, so its own destructor finds no children and never recurses. A node
        // still owned elsewhere is only released, and its subtree stays with its other owners.
        if (node.use_count() == 1) {
            for (XMLPtr& child : node->children_)
                pending.push_back(std::move(child));
            node->children_.clear();
        }
    }
}

XML& XML::setAttribute(const QString& name, TextForm value)
{
    attributes_.set(name, std::move(value).text());
    return *this;
}

XML& XML::setAttributes(std::initializer_list<std::pair<QString, TextForm>> attributes)
{
    for (const auto& [name, value] : attributes)
        attributes_.set(name, value.text());
    return *this;
}

XML& XML::setAttributes(const Attributes& attributes)
{
    for (const auto& [name, value] : attributes)
        attributes_.set(name, value);
    return *this;
}

// Depth-first search with its own stack; seen keeps a node shared under several parents from being
// walked twice, and only nodes that have children are pushed.
bool XML::holdsBelow(const XML* node) const
{
    std::vector<const XML*> pending{this};
    std::unordered_set<const XML*> seen{this};
    while (!pending.empty()) {
        const XML* current = pending.back();
        pending.pop_back();
        for (const XMLPtr& child : current->children_) {
            if (child.get() == node)
                return true;
            if (!child->children_.empty() && seen.insert(child.get()).second)
                pending.push_back(child.get());
        }
    }
    return false;
}

XML& XML::appendChild(const XMLPtr& child)
{
    Q_ASSERT(child);
    // Appending self is fatal. A deeper cycle needs this node to sit below child, which is only
    // possible once this node has been appended somewhere and child has children, so the search
    // runs only then.
    if (child.get() == this || (wasAppended_ && !child->children_.empty() && child->holdsBelow(this)))
        qFatal("can not add self to xml children list!");
    // The child is shared, not copied: appending it to a second parent leaves it in both lists,
    // and parent_ names the last one.
    children_.push_back(child);
    child->parent_ = weak_from_this();
    child->wasAppended_ = true;
    return *this;
}

XML& XML::appendChildren(std::span<const XMLPtr> children)
{
    for (const XMLPtr& child : children)
        appendChild(child);
    return *this;
}

XMLPtr XML::detachedCopy() const
{
    // The copy shares the children rather than copying them, and appendChildren repoints each
    // child's parent_ to the copy.
    XMLPtr copy = std::make_shared<XML>(MakeKey(), name_, attributes_, value_);
    copy->appendChildren(children_);
    return copy;
}

void appendIndent(QString& output, int level)
{
    for (int i = 0; i < level; ++i)
        output += u'\t';
}

void appendEscaped(QString& output, QStringView text, EscapedPlace place)
{
    // In text, line feed and tab are written as they are; in attribute values they become
    // character references, because XML parsers normalize white space in attribute values to
    // blanks. Carriage return is always escaped. For example, text a<b with a line feed becomes
    // a&lt;b followed by the line feed.
    const bool inAttribute = place == EscapedPlace::attributeValue;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QStringView entity;
        switch (text[i].unicode()) {
        case u'&': entity = u"&amp;"; break;
        case u'"': entity = u"&quot;"; break;
        case u'\'': entity = u"&apos;"; break;
        case u'>': entity = u"&gt;"; break;
        case u'<': entity = u"&lt;"; break;
        case u'\r': entity = u"&#13;"; break;
        case u'\n':
            if (!inAttribute)
                continue;
            entity = u"&#10;";
            break;
        case u'\t':
            if (!inAttribute)
                continue;
            entity = u"&#9;";
            break;
        default: continue;
        }
        // The unescaped run before the special character is copied, then its entity, and the run
        // restarts after it; the last line copies the remaining tail.
        output += text.sliced(runStart, i - runStart);
        output += entity;
        runStart = i + 1;
    }
    output += text.sliced(runStart);
}

namespace {

// "<name attributes>" without the closing ">" or "/>".
void appendStartTag(QString& output, const XML& node, int level)
{
    appendIndent(output, level);
    output += u'<';
    output += node.name();
    for (const auto& [name, value] : node.attributes()) {
        output += u' ';
        output += name;
        output += u"=\"";
        appendEscaped(output, value, EscapedPlace::attributeValue);
        output += u'"';
    }
}

void appendValue(QString& output, const XML& node)
{
    // The value is trimmed of white space at both ends, so leading and trailing blanks do not
    // survive output; a node with no value writes nothing here.
    if (node.value())
        appendEscaped(output, trimWhitespacesAndNewlines(*node.value()), EscapedPlace::text);
}

void appendEndTag(QString& output, const XML& node, int level)
{
    appendIndent(output, level);
    output += u"</";
    output += node.name();
    output += u">\n";
}

// A node without children on one line.
void appendLeaf(QString& output, const XML& node, int level)
{
    appendStartTag(output, node, level);
    // No value gives <a/>; a value that trims to empty still gives <a></a>.
    if (!node.value()) {
        output += u"/>\n";
        return;
    }
    output += u'>';
    appendValue(output, node);
    output += u"</";
    output += node.name();
    output += u">\n";
}

} // namespace

QString XML::serializedText() const
{
    QString output;
    serialize(0, output);
    return output;
}

void XML::serialize(int indentLevel, QString& output) const
{
    // A root with no children is written as a single leaf line.
    if (children_.empty()) {
        appendLeaf(output, *this, indentLevel);
        return;
    }
    // Open elements with the position of the next child to write.
    struct Open {
        const XML* node;
        std::size_t nextChild;
    };
    std::vector<Open> open;
    appendStartTag(output, *this, indentLevel);
    output += u'>';
    appendValue(output, *this);
    output += u'\n';
    open.push_back({this, 0});
    while (!open.empty()) {
        Open& top = open.back();
        // The top of the stack sits open.size() - 1 levels below indentLevel; its children are
        // written one level deeper.
        const int level = indentLevel + int(open.size()) - 1;
        // All children are written: the end tag closes this node, and the loop resumes at its
        // parent's next child.
        if (top.nextChild == top.node->children_.size()) {
            appendEndTag(output, *top.node, level);
            open.pop_back();
            continue;
        }
        // top is not used after push_back below, which may reallocate the vector.
        const XML& child = *top.node->children_[top.nextChild++];
        if (child.children_.empty()) {
            appendLeaf(output, child, level + 1);
        } else {
            appendStartTag(output, child, level + 1);
            output += u'>';
            appendValue(output, child);
            output += u'\n';
            open.push_back({&child, 0});
        }
    }
}

} // namespace quillery::xml
