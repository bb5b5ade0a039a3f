/*
 * Looks values up in an XML tree one key at a time: a key's text becomes a child index, an
 * attribute name (after "$") or a child name, XML::subscript applies the first key to a node, and
 * XMLSubscriptResult::subscript applies each further key to the result before it. A result is a
 * failure carrying its message, one node, one or more children sharing a name, or an attribute
 * value, and it keeps the key path that reached it so later messages can name that path. Once a
 * step fails, every later step hands back that same failure, so the first message is the one
 * reported. The accessors at the end take a node, a list or text out of whichever kind the chain
 * ended on.
 */
#include "formats/xml/XML.h"

namespace quillery::xml {

namespace {

QString number(qint64 value) { return QString::number(value); }

QString outOfBounds(qint64 index, std::size_t count)
{
    return QStringLiteral("index:") + number(index) + QStringLiteral(" out of bounds: 0..<") + QString::number(count);
}

QString quoted(const QString& name) { return u'"' + name + u'"'; }

// Collects the matching children in document order with one linear pass over them.
std::vector<XMLPtr> childrenNamed(const XML& node, const QString& name)
{
    std::vector<XMLPtr> found;
    for (const XMLPtr& child : node.children()) {
        if (child->name() == name)
            found.push_back(child);
    }
    return found;
}

// Lookup by key on a node reached by `path`; a failure's message starts with failurePrefix.
XMLSubscriptResult childrenLookup(const XML& node, const QString& name, const QString& path,
                                  const QString& failurePrefix)
{
    std::vector<XMLPtr> found = childrenNamed(node, name);
    // No match is a failure, never an empty array, so list() always gets the non-empty vector it
    // asserts.
    if (found.empty())
        return XMLSubscriptResult::failure(failurePrefix + QStringLiteral("no such children named: ") + quoted(name));
    // For example, path "[2]" and name "item" give the path "[2].item".
    return XMLSubscriptResult::list(std::move(found), path + u'.' + name);
}

} // namespace

// Integer text is tried first: "3" and "-1" become index keys, so a child whose name is an integer
// can't be reached by name. "$id" becomes the attribute "id", and any other text is a child name.
XMLSubscriptKey XMLSubscriptKey::fromText(QStringView text)
{
    if (const std::optional<qint64> index =
            readSignedInteger(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()))
        return atIndex(*index);
    if (text.startsWith(u'$'))
        return attribute(text.sliced(1).toString());
    return named(text.toString());
}

XMLPtr XMLSubscriptResultIterator::next()
{
    // Returns nullptr once every node has been handed out; each call moves the index one past the
    // node it returns.
    if (index >= qsizetype(xmls.size()))
        return nullptr;
    return xmls[std::size_t(index++)];
}

XMLSubscriptResult::XMLSubscriptResult(Kind kind, std::vector<XMLPtr> nodes, QString value, QString path,
                                       QString message)
    : kind_(kind), nodes_(std::move(nodes)), value_(std::move(value)), path_(std::move(path)), message_(std::move(message))
{
}

XMLSubscriptResult XMLSubscriptResult::failure(QString message)
{
    return XMLSubscriptResult(Kind::null, {}, {}, {}, std::move(message));
}

XMLSubscriptResult XMLSubscriptResult::single(XMLPtr node, QString path)
{
    return XMLSubscriptResult(Kind::xml, {std::move(node)}, {}, std::move(path), {});
}

XMLSubscriptResult XMLSubscriptResult::list(std::vector<XMLPtr> nodes, QString path)
{
    // Later accessors read nodes_.front(), so an array must hold at least one node.
    Q_ASSERT(!nodes.empty());
    return XMLSubscriptResult(Kind::array, std::move(nodes), {}, std::move(path), {});
}

XMLSubscriptResult XMLSubscriptResult::attributeValue(QString value, QString path)
{
    return XMLSubscriptResult(Kind::string, {}, std::move(value), std::move(path), {});
}

XMLSubscriptResult XML::subscript(const XMLSubscriptKey& key) const
{
    switch (key.kind) {
    case XMLSubscriptKey::Kind::index:
        // A negative index fails too: -1 with three children gives "index:-1 out of bounds:
        // 0..<3". A found child starts the path as "[i]".
        if (key.index >= 0 && std::size_t(key.index) < children_.size())
            return XMLSubscriptResult::single(children_[std::size_t(key.index)], u'[' + number(key.index) + u']');
        return XMLSubscriptResult::failure(outOfBounds(key.index, children_.size()));
    case XMLSubscriptKey::Kind::key:
        // At the top the path is empty and a failure message gets no prefix.
        return childrenLookup(*this, key.name, QString(), QString());
    case XMLSubscriptKey::Kind::attribute:
        if (const QString* value = attributes_.find(key.name))
            return XMLSubscriptResult::attributeValue(*value, QStringLiteral(".$") + key.name);
        return XMLSubscriptResult::failure(QStringLiteral("no such attribute named: ") + quoted(key.name));
    }
    Q_UNREACHABLE();
}

XMLSubscriptResult XMLSubscriptResult::subscript(const XMLSubscriptKey& key) const
{
    switch (kind_) {
    case Kind::null:
        // A failure passes through unchanged, keeping its first message.
        return *this;
    case Kind::xml: {
        const XML& node = *nodes_.front();
        switch (key.kind) {
        case XMLSubscriptKey::Kind::index:
            // Only arrays take an index; a single node refuses one.
            return failure(path_ + QStringLiteral(": single xml can not subscript by index: ") + number(key.index));
        case XMLSubscriptKey::Kind::key:
            return childrenLookup(node, key.name, path_, path_ + QStringLiteral(": "));
        case XMLSubscriptKey::Kind::attribute:
            if (const QString* value = node.attributes().find(key.name))
                return attributeValue(*value, path_ + QStringLiteral(".$") + key.name);
            return failure(path_ + QStringLiteral(": no such attribute named: ") + key.name);
        }
        break;
    }
    case Kind::array:
        switch (key.kind) {
        case XMLSubscriptKey::Kind::index:
            if (key.index >= 0 && std::size_t(key.index) < nodes_.size())
                return single(nodes_[std::size_t(key.index)], path_ + u'.' + number(key.index));
            return failure(path_ + QStringLiteral(": ") + outOfBounds(key.index, nodes_.size()));
        case XMLSubscriptKey::Kind::key:
            // A key on an array looks among the first node's children, with ".0" added, so ".item"
            // then "name" gives ".item.0.name".
            return single(nodes_.front(), path_ + QStringLiteral(".0")).subscript(key);
        case XMLSubscriptKey::Kind::attribute: {
            // An attribute on an array is read from the first node, and the path says so with
            // ".0".
            const QString path = path_ + QStringLiteral(".0.$") + key.name;
            if (const QString* value = nodes_.front()->attributes().find(key.name))
                return attributeValue(*value, path);
            return failure(path + QStringLiteral(": no such attribute named: ") + key.name);
        }
        }
        break;
    case Kind::string:
        switch (key.kind) {
        case XMLSubscriptKey::Kind::index:
            return failure(path_ + QStringLiteral(": attribute can not subscript by index: ") + number(key.index));
        case XMLSubscriptKey::Kind::key:
            return failure(path_ + QStringLiteral(": attribute can not subscript by key: ") + key.name);
        case XMLSubscriptKey::Kind::attribute:
            return failure(path_ + QStringLiteral(": attribute can not subscript by attribute: ") + key.name);
        }
        break;
    }
    Q_UNREACHABLE();
}

XMLPtr XMLSubscriptResult::node() const
{
    // An array yields its first node; a failure or an attribute value yields nullptr.
    return (kind_ == Kind::xml || kind_ == Kind::array) ? nodes_.front() : nullptr;
}

Required<XMLPtr> XMLSubscriptResult::requireNode() const
{
    switch (kind_) {
    case Kind::null:
        // A failure's own message becomes the error.
        return XMLError{XMLError::Kind::subscriptFailue, message_};
    case Kind::string:
        return XMLError{XMLError::Kind::subscriptFailue, QStringLiteral("can not get XML from attribute, from keyChain: ") + path_};
    case Kind::xml:
    case Kind::array:
        break;
    }
    return nodes_.front();
}

std::optional<std::vector<XMLPtr>> XMLSubscriptResult::nodeList() const
{
    if (kind_ == Kind::xml || kind_ == Kind::array)
        return nodes_;
    return std::nullopt;
}

Required<std::vector<XMLPtr>> XMLSubscriptResult::requireNodeList() const
{
    switch (kind_) {
    case Kind::null:
        return XMLError{XMLError::Kind::subscriptFailue, message_};
    case Kind::string:
        return XMLError{XMLError::Kind::subscriptFailue, QStringLiteral("can not get list from attribute, from keyChain: ") + path_};
    case Kind::xml:
    case Kind::array:
        break;
    }
    // A single node gives a one-element list.
    return nodes_;
}

std::optional<QString> XMLSubscriptResult::text() const
{
    switch (kind_) {
    case Kind::null:
        return std::nullopt;
    case Kind::xml:
    case Kind::array:
        // An array's text is its first node's value.
        return nodes_.front()->value();
    case Kind::string:
        return value_;
    }
    Q_UNREACHABLE();
}

} // namespace quillery::xml
