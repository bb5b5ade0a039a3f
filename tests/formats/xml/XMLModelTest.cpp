/*
 * Tests the XML node model: building trees with XML::make, chained subscript lookups, typed and
 * enum readings of text, attribute order, parent links and teardown. Keys follow a syntax shown by
 * the cases: an integer picks a child by index, "$name" picks an attribute, and other text picks
 * the children with that element name. Each result carries the path of keys it followed or, after
 * the first failure, a message that later subscripts keep. Enum readings go through XMLEnumTraits
 * specializations, which list each case with its raw value.
 */
#include "formats/xml/XML.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillery::xml;

namespace {

// <root id="r"> <item id="1"/> <item id="2"><name>n</name></item> <item/> <solo/> </root>
XMLPtr sampleTree()
{
    // Attribute values are given as text or as integers. The four children end up at indices 0 to
    // 3: item 1, item 2 with its name child, an item without id, and solo.
    XMLPtr root = XML::make(QStringLiteral("root"), {{QStringLiteral("id"), "r"}});
    XMLPtr second = XML::make(QStringLiteral("item"), {{QStringLiteral("id"), 2}});
    second->appendChild(XML::make(QStringLiteral("name"), {}, "n"));
    root->appendChildren(std::vector<XMLPtr>{XML::make(QStringLiteral("item"), {{QStringLiteral("id"), 1}}), second,
                                             XML::make(QStringLiteral("item")), XML::make(QStringLiteral("solo"))});
    return root;
}

// Applies the first key to the node and each further key to the previous result. keys must not be
// empty, since the first one is read unconditionally.
XMLSubscriptResult lookUp(const XMLPtr& node, std::initializer_list<const char16_t*> keys)
{
    auto key = keys.begin();
    XMLSubscriptResult result = (*node)[QStringView(*key)];
    for (++key; key != keys.end(); ++key)
        result = result[QStringView(*key)];
    return result;
}

enum class Fruit { apple, pear };
enum class Level { low, high };

} // namespace

template <>
struct quillery::xml::XMLEnumTraits<Fruit> {
    static constexpr std::string_view typeName = "Fruit";
    // Raw values are matched exactly, so "Pear" does not read as Fruit::pear.
    static constexpr std::pair<Fruit, std::string_view> cases[] = {{Fruit::apple, "apple"}, {Fruit::pear, "pear"}};
};

template <>
struct quillery::xml::XMLEnumTraits<Level> {
    static constexpr std::string_view typeName = "Level";
    // The raw values are qint8, so reading first parses the text as a qint8 and then looks for a
    // matching case; -2 reads as Level::high.
    static constexpr std::pair<Level, qint8> cases[] = {{Level::low, 1}, {Level::high, -2}};
};

TEST(XMLModel, LookupsGivePathsAndMessages)
{
    using Kind = XMLSubscriptResult::Kind;
    const XMLPtr root = sampleTree();
    const struct {
        std::initializer_list<const char16_t*> keys;
        Kind kind;
        const char16_t* pathOrMessage; // the path of a found result, the message of a null one
        const char16_t* text;          // what text() reads, or null for nothing
    } cases[] = {
        {{u"2"}, Kind::xml, u"[2]", nullptr},
        {{u"+1", u"$id"}, Kind::string, u"[1].$id", u"2"},
        {{u"3", u"$id"}, Kind::null, u"[3]: no such attribute named: id", nullptr},
        {{u"-1"}, Kind::null, u"index:-1 out of bounds: 0..<4", nullptr},
        {{u"4"}, Kind::null, u"index:4 out of bounds: 0..<4", nullptr},
        {{u"$id"}, Kind::string, u".$id", u"r"},
        {{u"$nope"}, Kind::null, u"no such attribute named: \"nope\"", nullptr},
        {{u"item"}, Kind::array, u".item", nullptr},
        {{u"2a"}, Kind::null, u"no such children named: \"2a\"", nullptr},
        // Beyond 64 bits a number is a name.
        {{u"9223372036854775808"}, Kind::null, u"no such children named: \"9223372036854775808\"", nullptr},
        {{u"item", u"5"}, Kind::null, u".item: index:5 out of bounds: 0..<3", nullptr},
        {{u"item", u"1"}, Kind::xml, u".item.1", nullptr},
        {{u"item", u"$id"}, Kind::string, u".item.0.$id", u"1"},
        {{u"item", u"1", u"$id"}, Kind::string, u".item.1.$id", u"2"},
        {{u"item", u"2", u"$id"}, Kind::null, u".item.2: no such attribute named: id", nullptr},
        {{u"solo", u"$id"}, Kind::null, u".solo.0.$id: no such attribute named: id", nullptr},
        {{u"item", u"1", u"name"}, Kind::array, u".item.1.name", u"n"},
        {{u"item", u"name"}, Kind::null, u".item.0: no such children named: \"name\"", nullptr},
        {{u"item", u"1", u"name", u"0"}, Kind::xml, u".item.1.name.0", u"n"},
        {{u"item", u"0", u"3"}, Kind::null, u".item.0: single xml can not subscript by index: 3", nullptr},
        {{u"$id", u"0"}, Kind::null, u".$id: attribute can not subscript by index: 0", nullptr},
        {{u"$id", u"x"}, Kind::null, u".$id: attribute can not subscript by key: x", nullptr},
        {{u"$id", u"$y"}, Kind::null, u".$id: attribute can not subscript by attribute: y", nullptr},
        // The first failure survives the rest of the chain.
        {{u"nope", u"item", u"0", u"$id"}, Kind::null, u"no such children named: \"nope\"", nullptr},
    };
    for (const auto& c : cases) {
        const XMLSubscriptResult result = lookUp(root, c.keys);
        const QString expected = QString::fromUtf16(c.pathOrMessage);
        // The trace names the case by its expected path or message, because the key lists are not
        // printable.
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(result.kind(), c.kind);
        // A null result is checked only through its message. A found result must have its path and
        // an empty failure message.
        if (c.kind == Kind::null) {
            EXPECT_EQ(result.failureMessage(), expected);
        } else {
            EXPECT_EQ(result.path(), expected);
            EXPECT_EQ(result.failureMessage(), QString());
        }
        if (c.text) {
            EXPECT_EQ(result.text(), QString::fromUtf16(c.text));
        }
    }
}

TEST(XMLModel, ResultReadingsAndWalks)
{
    const XMLPtr root = sampleTree();
    // A name lookup's node() is its first match, and its list holds all three items.
    const XMLSubscriptResult items = (*root)[u"item"];
    EXPECT_EQ(items.node(), root->children()[0]);
    ASSERT_FALSE(items.requireNodeList().hasError());
    EXPECT_EQ(items.requireNodeList().value().size(), 3u);

    int walked = 0;
    for (const XMLPtr& node : items) {
        EXPECT_EQ(node->name(), QStringLiteral("item"));
        ++walked;
    }
    EXPECT_EQ(walked, 3);
    // An index lookup still iterates as a one-node list and then yields nullptr.
    XMLSubscriptResultIterator single = (*root)[u"0"].makeIterator();
    EXPECT_EQ(single.next(), root->children()[0]);
    EXPECT_EQ(single.next(), nullptr);
    EXPECT_EQ((*root)[u"0"].nodeList()->size(), 1u);

    const XMLSubscriptResult attribute = (*root)[u"$id"];
    const XMLSubscriptResult missing = (*root)[u"nope"];
    // Attribute results and failed results hold no nodes: iteration is empty, node() is nullptr
    // and nodeList() is empty. The require forms report why, with a message naming the key chain.
    for (const XMLSubscriptResult* empty : {&attribute, &missing}) {
        EXPECT_EQ(empty->begin(), empty->end());
        EXPECT_EQ(empty->makeIterator().next(), nullptr);
        EXPECT_EQ(empty->node(), nullptr);
        EXPECT_FALSE(empty->nodeList());
    }
    EXPECT_EQ(attribute.requireNode().error().message, QStringLiteral("can not get XML from attribute, from keyChain: .$id"));
    EXPECT_EQ(attribute.requireNodeList().error().message,
              QStringLiteral("can not get list from attribute, from keyChain: .$id"));
    EXPECT_EQ(missing.requireNode().error().kind, XMLError::Kind::subscriptFailue);
    EXPECT_EQ(missing.requireNode().error().message, QStringLiteral("no such children named: \"nope\""));
    EXPECT_EQ(missing.requireNodeList().error().message, missing.failureMessage());
}

TEST(XMLModel, TypedReadings)
{
    const auto node = [](const char* text) { return XML::make(QStringLiteral("v"), {}, text); };
    // Integer text is parsed strictly and range-checked for the target type: 255 fits quint8 but
    // 256 does not, and parsedValueOrDefault gives 0 on failure. "-0" is accepted for unsigned
    // types and a leading '+' is allowed.
    EXPECT_EQ(node("255")->parsedValue<quint8>(), quint8(255));
    EXPECT_EQ(node("256")->parsedValue<quint8>(), std::nullopt);
    EXPECT_EQ(node("256")->parsedValueOrDefault<quint8>(), 0);
    EXPECT_EQ(node("-0")->parsedValue<quint8>(), quint8(0));
    EXPECT_EQ(node("-1")->parsedValue<quint16>(), std::nullopt);
    EXPECT_EQ(node("-128")->parsedValue<qint8>(), qint8(-128));
    EXPECT_EQ(node("-129")->parsedValue<qint8>(), std::nullopt);
    EXPECT_EQ(node("+127")->parsedValue<qint8>(), qint8(127));
    EXPECT_EQ(node("-9223372036854775808")->parsedValue<qint64>(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(node("18446744073709551615")->parsedValue<quint64>(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(node("18446744073709551616")->parsedValue<quint64>(), std::nullopt);
    // Blanks around the digits, a sign alone, hex, a decimal point and non-ASCII digits all fail.
    for (const char* text : {" 7", "7 ", "", "+", "0x7", "7.0", "٧"}) {
        EXPECT_EQ(node(text)->parsedValue<qint32>(), std::nullopt) << text;
        EXPECT_EQ(node(text)->parsedValueOrDefault<qint32>(), 0) << text;
    }

    // Only lowercase "true" and "false" parse as bool. A failed read gives false by default.
    EXPECT_EQ(node("true")->parsedValue<bool>(), true);
    EXPECT_EQ(node("false")->parsedValue<bool>(), false);
    EXPECT_EQ(node("True")->parsedValue<bool>(), std::nullopt);
    EXPECT_FALSE(node("True")->parsedValueOrDefault<bool>());

    // Floating-point text may omit the leading zero and may be "inf". Any surrounding blank,
    // trailing character or comma as the decimal mark makes it fail.
    EXPECT_EQ(node("1.5e3")->parsedValue<double>(), 1500.0);
    EXPECT_EQ(node("-.25")->parsedValue<double>(), -0.25);
    EXPECT_EQ(node("0.1")->parsedValue<float>(), 0.1f);
    EXPECT_TRUE(std::isinf(*node("inf")->parsedValue<double>()));
    for (const char* text : {"", " 1", "\n1", "1 ", "1.5x", "1,5", "abc"})
        EXPECT_EQ(node(text)->parsedValue<double>(), std::nullopt) << text;

    // A node made without text has no value to parse, and textOrEmpty gives an empty string for
    // it.
    const XMLPtr empty = XML::make(QStringLiteral("v"));
    EXPECT_EQ(empty->parsedValue<qint32>(), std::nullopt);
    EXPECT_EQ(empty->parsedValue<bool>(), std::nullopt);
    EXPECT_EQ(empty->textOrEmpty(), QString());
    EXPECT_EQ(node("x")->textOrEmpty(), QStringLiteral("x"));

    // Results read like nodes: the attribute value of a string result.
    const XMLPtr withAttribute = XML::make(QStringLiteral("v"), {{QStringLiteral("n"), 42}});
    // A missing attribute gives nullopt rather than a default.
    EXPECT_EQ((*withAttribute)[u"$n"].parsedValue<qint16>(), qint16(42));
    EXPECT_EQ((*withAttribute)[u"$m"].parsedValue<qint16>(), std::nullopt);
}

TEST(XMLModel, EnumReadings)
{
    const auto node = [](std::optional<const char*> text) {
        return text ? XML::make(QStringLiteral("v"), {}, *text) : XML::make(QStringLiteral("v"));
    };
    EXPECT_EQ(node("pear")->enumValue<Fruit>(), Fruit::pear);
    EXPECT_EQ(node("-2")->enumValue<Level>(), Level::high);
    EXPECT_EQ(node("Pear")->enumValue<Fruit>(), std::nullopt);

    const struct {
        Required<Fruit> read;
        const char* message;
    } fruitFailures[] = {
        {node("kiwi")->requireEnumValue<Fruit>(), "[Fruit] init failed with raw value: [kiwi]"},
        {node("")->requireEnumValue<Fruit>(), "[Fruit] init failed with raw value: []"},
        {node(std::nullopt)->requireEnumValue<Fruit>(), "[Fruit] init failed with nil value"},
    };
    for (const auto& c : fruitFailures) {
        ASSERT_TRUE(c.read.hasError()) << c.message;
        EXPECT_EQ(c.read.error().kind, XMLError::Kind::initFailue);
        EXPECT_EQ(c.read.error().message, QString::fromUtf8(c.message));
    }
    // "7" is a valid qint8 but no case has it, so the message quotes the raw value. "x" and "300"
    // do not parse as qint8 at all, so they report a nil value.
    EXPECT_EQ(node("7")->requireEnumValue<Level>().error().message,
              QStringLiteral("[Level] init failed with raw value: [7]"));
    // Not a raw value of the integer type at all.
    EXPECT_EQ(node("x")->requireEnumValue<Level>().error().message, QStringLiteral("[Level] init failed with nil value"));
    EXPECT_EQ(node("300")->requireEnumValue<Level>().error().message,
              QStringLiteral("[Level] init failed with nil value"));
}

TEST(XMLModel, AttributesKeepOrderAndReplaceInPlace)
{
    const XMLPtr node = XML::make(QStringLiteral("e"), {{QStringLiteral("b"), 1}, {QStringLiteral("a"), "x"}}, 2.5);
    EXPECT_EQ(node->value(), QStringLiteral("2.5"));
    // setAttribute returns the node, so calls chain. Replacing an existing key keeps its place,
    // and new keys are appended. Values become text: 0.1f as "0.1" and true as "true".
    node->setAttribute(QStringLiteral("b"), 0.1f).setAttribute(QStringLiteral("c"), true);
    // setAttributes replaces "a" where it stands and appends "d" after "c".
    node->setAttributes({{QStringLiteral("a"), u"y"}, {QStringLiteral("d"), qint64(-7)}});
    const std::vector<Attributes::Entry> expected = {
        {QStringLiteral("b"), QStringLiteral("0.1")},
        {QStringLiteral("a"), QStringLiteral("y")},
        {QStringLiteral("c"), QStringLiteral("true")},
        {QStringLiteral("d"), QStringLiteral("-7")},
    };
    EXPECT_EQ(std::vector<Attributes::Entry>(node->attributes().begin(), node->attributes().end()), expected);
    // The serialized element keeps the attribute order and ends with a newline.
    EXPECT_EQ(node->serializedText(), QStringLiteral("<e b=\"0.1\" a=\"y\" c=\"true\" d=\"-7\">2.5</e>\n"));
}

TEST(XMLModel, ParentsAndDetachedCopies)
{
    const XMLPtr first = XML::make(QStringLiteral("first"));
    const XMLPtr second = XML::make(QStringLiteral("second"), {{QStringLiteral("k"), "v"}}, "text");
    const XMLPtr child = XML::make(QStringLiteral("child"));
    first->appendChild(child);
    // Appending does not take the child from its first parent: first still lists it, and only the
    // parent link moves to second.
    second->appendChild(child);
    // A node may stand under several nodes; its parent is the last.
    EXPECT_EQ(first->children().size(), 1u);
    EXPECT_EQ(child->parent(), second);

    // The copy has no parent and shares the very same child objects. Making it re-points the
    // child's parent link at the copy.
    const XMLPtr copy = second->detachedCopy();
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->name(), second->name());
    EXPECT_EQ(copy->attributes(), second->attributes());
    EXPECT_EQ(copy->value(), second->value());
    EXPECT_EQ(copy->children(), second->children());
    EXPECT_EQ(child->parent(), copy);

    // The parent link does not keep its node alive.
    const XMLPtr orphan = XML::make(QStringLiteral("orphan"));
    // The temporary "gone" node is destroyed at the end of the statement, and orphan's parent then
    // reads as nullptr.
    XML::make(QStringLiteral("gone"))->appendChild(orphan);
    EXPECT_EQ(orphan->parent(), nullptr);
}

TEST(XMLModel, DeepTreesAreDestroyedWithoutRecursion)
{
    XMLPtr top = XML::make(QStringLiteral("n"));
    // The raw pointer stays valid because each new child is owned by its parent, which is itself
    // owned down from top.
    XML* bottom = top.get();
    for (int depth = 0; depth < 300'000; ++depth) {
        XMLPtr child = XML::make(QStringLiteral("n"));
        bottom->appendChild(child);
        bottom = child.get();
    }
    // Dropping the last owner destroys all 300000 levels. The test passes if this finishes without
    // exhausting the stack.
    top.reset();
    SUCCEED();
}

TEST(XMLModelDeathTest, AppendingSelfOrAnAncestorStops)
{
    const char* message = "can not add self to xml children list!";
    // Appending a node to itself, or to any node below it, ends the process with this message.
    EXPECT_DEATH(
        {
            const XMLPtr node = XML::make(QStringLiteral("a"));
            node->appendChild(node);
        },
        message);
    EXPECT_DEATH(
        {
            const XMLPtr grandparent = XML::make(QStringLiteral("a"));
            const XMLPtr parent = XML::make(QStringLiteral("b"));
            const XMLPtr child = XML::make(QStringLiteral("c"));
            grandparent->appendChild(parent);
            parent->appendChild(child);
            child->appendChildren(std::vector<XMLPtr>{XML::make(QStringLiteral("d")), grandparent});
        },
        message);
    // The node's last parent is elsewhere, but it still stands below the node it is given.
    EXPECT_DEATH(
        {
            const XMLPtr holder = XML::make(QStringLiteral("a"));
            const XMLPtr shared = XML::make(QStringLiteral("s"));
            holder->appendChild(shared);
            XML::make(QStringLiteral("b"))->appendChild(shared);
            shared->appendChild(holder);
        },
        message);
}
