#include "formats/xml/SimpleXMLParser.h"
#include "formats/xml/XMLBeautifier.h"
#include "formats/xml/XMLSaxReader.h"
#include "formats/xml/XMLTextCleaning.h"
#include "text/CharacterSets.h"

#include <QTemporaryDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>

using namespace quillery::xml;

namespace {

// The tree of a document written back, or the parser's failure.
QString rewritten(const char* document, ReadOptions options = {})
{
    SimpleXMLParser parser(QByteArray(document), options);
    if (!parser.parse())
        return QStringLiteral("error: ") + parser.parseError()->message;
    return parser.root() ? parser.root()->serializedText() : QStringLiteral("no element");
}

} // namespace

TEST(XMLReadWrite, DocumentsComeBackIndented)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"<a><b>x</b><c/></a>", "<a>\n\t<b>x</b>\n\t<c/>\n</a>\n"},
        {"<a>\n  <b>\n    <c>deep</c>\n  </b>\n</a>", "<a>\n\t<b>\n\t\t<c>deep</c>\n\t</b>\n</a>\n"},
        {"<e id=\"1\"/>", "<e id=\"1\"/>\n"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>", "<r/>\n"},
        // A value that trims to nothing is still a value.
        {"<l>  \n </l>", "<l></l>\n"},
        {"<a>x<b/>y</a>", "<a>xy\n\t<b/>\n</a>\n"},
        {"<t a=\"&lt;&amp;&quot;'\">&lt;&gt;&amp;amp; it's</t>", "<t a=\"&lt;&amp;&quot;&apos;\">&lt;&gt;&amp;amp; it&apos;s</t>\n"},
        {"<a><![CDATA[hidden]]><!-- note --><?pi data?>shown</a>", "<a>shown</a>\n"},
        {"<r z=\"1\" a=\"2\" m=\"3\"/>", "<r z=\"1\" a=\"2\" m=\"3\"/>\n"},
        // Prefixes stay in names; declarations come first, in their order.
        {"<p:r id=\"1\" xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:c p:k=\"v\"/></p:r>",
         "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\" id=\"1\">\n\t<p:c p:k=\"v\"/>\n</p:r>\n"},
        // U+FEFF opening a name or a text is a character there, not a byte-order mark.
        {"<\xEF\xBB\xBFr \xEF\xBB\xBF" "a=\"&#xFEFF;v\">&#xFEFF;x</\xEF\xBB\xBFr>",
         "<\xEF\xBB\xBFr \xEF\xBB\xBF" "a=\"\xEF\xBB\xBFv\">\xEF\xBB\xBFx</\xEF\xBB\xBFr>\n"},
        {"<t a=\"x&#9;y&#10;z&#13;w\">p&#13;q&#10;r&#9;s</t>", "<t a=\"x&#9;y&#10;z&#13;w\">p&#13;q\nr\ts</t>\n"},
        {"<!DOCTYPE r [<!ENTITY e \"ent\">]><r a=\"&e;\">&e;&#65;&#x1F600;</r>", "<r a=\"ent\">entA\U0001F600</r>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewritten(c.input), QString::fromUtf8(c.expected)) << c.input;
}

TEST(XMLReadWrite, MalformedDocumentsFail)
{
    for (const char* input : {"", "   ", "text", "<a>", "<a></b>", "<a/><b/>", "<a b=\"1\" b=\"2\"/>", "<a>&undeclared;</a>",
                              "<p:a/>", "<a>\x01</a>", "<a>\xff</a>"}) {
        SimpleXMLParser parser{QByteArray(input)};
        EXPECT_FALSE(parser.parse()) << input;
        ASSERT_TRUE(parser.parseError()) << input;
        EXPECT_FALSE(parser.parseError()->message.isEmpty()) << input;
    }
    // What was read before the error stays.
    SimpleXMLParser parser{QByteArray("<a><b/><c>")};
    EXPECT_FALSE(parser.parse());
    ASSERT_TRUE(parser.root());
    EXPECT_EQ(parser.root()->children().front()->name(), QStringLiteral("b"));
    EXPECT_EQ(XML::parse(QByteArray("<a><b/><c>")), nullptr);
}

// The reader compares each attribute of an element with all before it and looks prefixes up among
// the namespaces in scope: a document whose checks would pass the budget is refused, wherever the
// attributes come from (the tag, the element type's declarations, an entity), before a start tag
// of too many is read. A budget of 10^6 comparisons allows 1414 attributes in a start tag.
TEST(XMLReadWrite, CheckingAttributesAndNamespacesIsBounded)
{
    class Elements final : public SaxHandler {
    public:
        void startElement(std::string_view, std::span<const SaxAttribute>) override {}
        void endElement() override {}
        void characters(std::string_view) override {}
    };
    const auto attributes = [](int count, const char* name = "a", char quote = '"') {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += ' ' + QByteArray(name) + QByteArray::number(i) + '=' + quote + 'v' + quote;
        return list;
    };
    const auto nested = [&](int levels, int declaredEach) {
        QByteArray document;
        for (int level = 0; level < levels; ++level)
            document += "<e" + attributes(declaredEach, QByteArray("xmlns:p" + QByteArray::number(level) + '_').constData()) + '>';
        for (int level = 0; level < levels; ++level)
            document += "</e>";
        return document;
    };
    QByteArray declared = "<!DOCTYPE r [";
    for (int i = 0; i < 1415; ++i)
        declared += "<!ATTLIST r d" + QByteArray::number(i) + " CDATA 'x'>";
    declared += "]><r/>";
    const QString crowdedText = QString::fromLatin1("<r" + attributes(1415) + "/>");
    QByteArray utf16 = "\xFF\xFE";
    utf16 += QByteArray(reinterpret_cast<const char*>(crowdedText.utf16()), crowdedText.size() * 2);
    const QByteArray thousand = "<r" + attributes(1000) + "/>";
    QByteArray defaults = "<!DOCTYPE d [<!ATTLIST r";
    for (int i = 0; i < 500; ++i)
        defaults += " d" + QByteArray::number(i) + " CDATA 'x'";
    defaults += ">]>";
    const struct {
        const char* what;
        QByteArray document;
        bool refused;
    } cases[] = {
        {"1414 attributes", "<r" + attributes(1414) + "/>", false},
        {"1415 attributes", "<r" + attributes(1415) + "/>", true},
        {"1415 namespace declarations", "<r" + attributes(1415, "xmlns:p") + "/>", true},
        {"two elements of 1000 attributes", "<d>" + thousand + thousand + "</d>", false},
        {"three elements of 1000 attributes", "<d>" + thousand + thousand + thousand + "</d>", true},
        // Each default is also compared with every attribute the element has when it is added.
        {"two elements given 500 declared defaults", defaults + "<d><r/><r/></d>", false},
        {"three elements given 500 declared defaults", defaults + "<d><r/><r/><r/></d>", true},
        {"namespaces in scope over three levels", nested(3, 400), false},
        {"namespaces in scope over four levels", nested(4, 400), true},
        {"1415 attributes declared for an element type", declared, true},
        {"an entity holding a start tag of 1415 attributes",
         "<!DOCTYPE d [<!ENTITY e \"&#60;r" + attributes(1415, "a", '\'') + "/>\">]><d>&e;</d>", true},
        {"1415 attributes in UTF-16", utf16, true},
        {"what only looks like attributes", "<r><!-- <x" + attributes(1415) + " --><![CDATA[<x" + attributes(1415)
                                                 + "]]><?pi <x" + attributes(1415) + "?>x" + QByteArray(1415, '=') + "</r>",
         false},
    };
    for (const auto& c : cases) {
        Elements elements;
        const std::optional<XMLParseError> error = readXML(c.document, elements, {}, OtherMarkup::dropped, 1'000'000);
        EXPECT_EQ(error.has_value(), c.refused) << c.what;
        if (error) {
            EXPECT_TRUE(error->message.contains(u"attributes")) << c.what << ": " << error->message.toStdString();
            // Refused for the work, not as malformed.
            EXPECT_EQ(error->kind, XMLParseError::Kind::overBudget) << c.what;
        }
    }
    Elements elements;
    const std::optional<XMLParseError> malformed = readXML("<r><a></r>", elements, {}, OtherMarkup::dropped, 1'000'000);
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->kind, XMLParseError::Kind::malformed);
}

// The reader's own bounds, which a well-formed document may reach, are told from the faults of a
// document, whatever else it declares: the nesting of elements, of entity references and of a
// content model, the expansion of entities and the length of a name or a value. An entity that
// refers to itself is a fault where it is referenced.
TEST(XMLReadWrite, BoundsAreToldFromFaults)
{
    const auto repeated = [](const QByteArray& piece, int count) { return piece.repeated(count); };
    // Entities e1 to e`depth`, each referring to the one before, and a use of the last.
    const auto chain = [](int depth, const QByteArray& use) {
        QByteArray document = "<!DOCTYPE r [<!ENTITY e1 \"x\">";
        for (int i = 2; i <= depth; ++i)
            document += "<!ENTITY e" + QByteArray::number(i) + " \"&e" + QByteArray::number(i - 1) + ";\">";
        return document + "]>" + QByteArray(use).replace("@", "e" + QByteArray::number(depth));
    };
    QByteArray billionLaughs = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        billionLaughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + ("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    const QByteArray unusedLoop = "<!ENTITY loop \"&loop;\">";
    // An entity that expands to nothing adds no text: only the count of expansions bounds it.
    const QByteArray emptyFifty = "<!DOCTYPE r [<!ENTITY e \"\"><!ENTITY a \"" + repeated("&e;", 50) + "\">]>";
    const QByteArray emptyThousand = "<!DOCTYPE r [<!ENTITY e \"\"><!ENTITY a \"" + repeated("&e;", 1000) + "\">]>";
    // References written in the document cost what they expand to, as text does, whatever their
    // number: a document written with named entities reads.
    const QByteArray namedCharacters = "<!DOCTYPE r [<!ENTITY agr \"\xCE\xB1\"><!ENTITY bgr \"\xCE\xB2\">]><r>" +
                                       repeated("<p>" + repeated("&agr;&bgr; ", 20) + "</p>\n", 10'000) + "</r>";
    // A footer entity of 30 references to one-character entities, written in each of 10,000
    // sections: the 300,000 references expanded inside it add text, as the 400,000 written ones do.
    // Before the sections, `comments` references to a comment that counts as 100 KB of text.
    const auto footerSections = [&repeated](int comments) {
        QByteArray document = "<!DOCTYPE article [";
        QByteArray footer;
        for (int i = 0; i < 30; ++i) {
            document += "<!ENTITY t" + QByteArray::number(i) + " \"&#" + QByteArray::number(0x2010 + i) + ";\">";
            footer += "&t" + QByteArray::number(i) + "; ";
        }
        return document + "<!ENTITY q \"" + QByteArray(1000, 'q') + "\"><!ENTITY c \"<!--" + repeated("&q;", 100) +
               "-->\"><!ENTITY footer \"<para>" + footer + "</para>\">]><article>" + repeated("&c;", comments) +
               repeated("<section>&footer;</section>", 10'000) + "</article>";
    };
    // A book whose 3 KB entity of plain text is written in each of 6,000 sections: with the text of
    // the sections themselves, and the role each is given by default, the references expand the book
    // past 16 MB before they alone do.
    const QByteArray legalSections = "<!DOCTYPE book [<!ENTITY legal \"" + QByteArray(3000, 'l') +
                                     "\"><!ATTLIST section role CDATA \"terms\">]><book>" +
                                     repeated("<section><title>Terms</title><para>&legal;</para></section>\n", 6000) +
                                     "</book>";
    // A 3 KB entity written in a namespace declaration of each of 6,000 elements, beside a default the
    // document type declares for a namespace declaration (`defaulted`).
    const auto namespaceSections = [&repeated](const QByteArray& defaulted) {
        return "<!DOCTYPE r [<!ENTITY big \"" + QByteArray(3000, 'b') + "\">" + defaulted + "]><r>" +
               repeated("<p xmlns:p=\"&big;\">x</p>\n", 6000) + "</r>";
    };
    // Elements given a default of `declared` bytes, each holding an entity of `written` bytes: the
    // text passes what the document may decode to, its entity references alone do not.
    const auto defaultsBesideEntities = [&repeated](int declared, int written) {
        return "<!DOCTYPE r [<!ATTLIST p d CDATA \"" + QByteArray(declared, 'd') + "\"><!ENTITY e \"" +
               QByteArray(written, 'e') + "\">]><r>" + repeated("<p>&e;</p>", 3000) + "</r>";
    };
    const auto declarations = [](int types, int each, const char* kind) {
        QByteArray document = "<!DOCTYPE r [";
        for (int type = 0; type < types; ++type) {
            document += "<!ATTLIST t" + QByteArray::number(type);
            for (int i = 0; i < each; ++i)
                document += " a" + QByteArray::number(i) + ' ' + kind;
            document += '>';
        }
        return document + "]><r/>";
    };
    using Kind = XMLParseError::Kind;
    const struct {
        const char* what;
        QByteArray document;
        std::optional<Kind> kind;
    } cases[] = {
        {"elements nested 256 deep", repeated("<a>", 256) + repeated("</a>", 256), std::nullopt},
        {"elements nested 300 deep", repeated("<a>", 300) + repeated("</a>", 300), Kind::tooDeep},
        {"entity references nested 8 deep, the most", chain(8, "<r>&@;</r>"), std::nullopt},
        {"entity references nested 9 deep", chain(9, "<r>&@;</r>"), Kind::tooDeep},
        {"entity references nested 9 deep in an attribute value", chain(9, "<r a='&@;'/>"), Kind::tooDeep},
        {"entity references nested 46 deep", chain(46, "<r>&@;</r>"), Kind::tooDeep},
        {"a content model nested 200 deep",
         "<!DOCTYPE r [<!ELEMENT r " + repeated("(", 200) + "a" + repeated(")", 200) + ">]><r/>", Kind::tooDeep},
        {"entities, each used twice over, expanding a little",
         "<!DOCTYPE r [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;\"><!ENTITY c \"&b;&a;&b;\">]><r>&c;&b;</r>", std::nullopt},
        // The XML library's own bound on what references inside entities expand to.
        {"entities expanding to 1,000 characters",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"" + repeated("&a;", 10) + "\"><!ENTITY c \""
             + repeated("&b;", 10) + "\">]><r>&c;</r>",
         Kind::overAmplified},
        {"a 3 KB entity of text written in each of 6,000 sections", legalSections, Kind::overExpanded},
        // The reader adds a declared namespace declaration among those the tag has.
        {"a 3 KB namespace declared for each of 6,000 elements, past the decoded text",
         "<!DOCTYPE r [<!ATTLIST p xmlns:d CDATA \"" + QByteArray(3000, 'd') + "\">]><r>" + repeated("<p/>", 6000) + "</r>",
         Kind::overBudget},
        // Only the namespace declarations the document type adds count as its values.
        {"a 3 KB entity in a namespace declaration of each of 6,000 elements, a namespace default declared for an "
         "element type never used",
         namespaceSections("<!ATTLIST q xmlns CDATA \"urn:q\">"), Kind::overExpanded},
        {"the same, a default declared for the declaration each element writes",
         namespaceSections("<!ATTLIST p xmlns:p CDATA \"urn:p\">"), Kind::overExpanded},
        // Past the decoded text, the values the document type added tell it as too large to check
        // where they are most of the text.
        {"defaults added to elements making 51% of the text beside entity references", defaultsBesideEntities(3060, 2940),
         Kind::overBudget},
        {"defaults added to elements making 49% of the text beside entity references", defaultsBesideEntities(2940, 3060),
         Kind::overExpanded},
        // The reading stops inside an entity's value, where the references that follow are refused.
        // The declared values, not the references, pass what the document's text may come to.
        {"entities whose elements take declared attribute values past the decoded text",
         "<!DOCTYPE r [<!ATTLIST b d CDATA \"" + QByteArray(1000, 'v') + "\"><!ENTITY e \"" + repeated("<b/>", 1000) +
             "\"><!ENTITY f \"" + repeated("&e;", 200) + "\">]><r>&f;</r>",
         Kind::overBudget},
        {"an empty entity expanded 102,000 times", emptyFifty + "<r>" + repeated("&a;", 2000) + "</r>", std::nullopt},
        {"an empty entity expanded 306,000 times", emptyFifty + "<r>" + repeated("&a;", 6000) + "</r>",
         Kind::tooManyExpansions},
        {"an empty entity expanded 306,000 times in an attribute value",
         emptyFifty + "<r x='" + repeated("&a;", 6000) + "'/>", Kind::tooManyExpansions},
        {"an empty entity expanded 10,000,000 times", emptyThousand + "<r>" + repeated("&a;", 10'000) + "</r>",
         Kind::tooManyExpansions},
        {"400,000 references to one-character entities", namedCharacters, std::nullopt},
        {"a footer entity of 30 such references written in each of 10,000 sections", footerSections(0), std::nullopt},
        // Past the count each is charged for its reading, out of what the references may expand to.
        {"the same sections after comments that leave them 200 KB of what the references may expand to",
         footerSections(138), Kind::tooManyExpansions},
        {"a comment entity written 5,000 times, past what the document may expand to",
         "<!DOCTYPE r [<!ENTITY c \"<!--" + QByteArray(4000, 'c') + "-->\">]><r>" + repeated("&c;", 5000) + "</r>",
         Kind::overExpanded},
        // The reader reads what looks like a reference in a comment as it reads the comment's other text.
        {"a comment entity of 1,400 empty references written 5,000 times, past what the document may expand to",
         "<!DOCTYPE r [<!ENTITY e \"\"><!ENTITY c \"<!--" + repeated("&e;", 1400) + "-->\">]><r>" +
             repeated("&c;", 5000) + "</r>",
         Kind::overExpanded},
        {"an empty parameter entity written 300,000 times",
         "<!DOCTYPE r [<!ENTITY % e \"\">" + repeated("%e;", 300'000) + "]><r/>", std::nullopt},
        {"an empty parameter entity expanded 300,000 times inside another",
         "<!DOCTYPE r [<!ENTITY % e \"\"><!ENTITY % a \"" + repeated("&#37;e;", 10) + "\">" + repeated("%a;", 30'000) +
             "]><r/>",
         Kind::tooManyExpansions},
        {"a parameter entity of blanks written 5,000 times, past what the document may expand to",
         "<!DOCTYPE r [<!ENTITY % b \"" + QByteArray(4000, ' ') + "\">" + repeated("%b;", 5000) + "]><r/>",
         Kind::overExpanded},
        {"1,000 declared defaults added to each of 100 elements", declarations(1, 1000, "CDATA 'x'").replace("<r/>", "<r>" + repeated("<t0/>", 100) + "</r>"),
         Kind::overBudget},
        {"defaults declared for 1,024 element types", declarations(1024, 1, "CDATA 'x'"), std::nullopt},
        {"defaults declared for 1,025 element types", declarations(1025, 1, "CDATA 'x'"), Kind::overBudget},
        {"65,585 attributes declared", declarations(65, 1009, "CDATA #IMPLIED"), Kind::overBudget},
        // The reader reports each further ID attribute of an element type once for every one before.
        {"2,000 ID attributes declared for an element type", declarations(1, 2000, "ID #IMPLIED"), Kind::malformed},
        {"a name of 60,000 letters", "<" + QByteArray(60'000, 'n') + "/>", Kind::overBudget},
        {"an attribute value of 10 MB", "<r a=\"" + QByteArray(10'000'100, 'v') + "\"/>", Kind::overBudget},
        {"a billion laughs beside an unused entity that refers to itself", billionLaughs + unusedLoop + "]><r>&l9;</r>",
         Kind::overExpanded},
        {"entities expanding to 1,000 characters beside an unused entity that refers to itself",
         "<!DOCTYPE r [" + unusedLoop + "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"" + repeated("&a;", 10) +
             "\"><!ENTITY c \"" + repeated("&b;", 10) + "\">]><r>&c;</r>",
         Kind::overAmplified},
        {"entities nested 9 deep beside an unused entity that refers to itself",
         chain(9, "<r>&@;</r>").replace("]>", unusedLoop + "]>"), Kind::tooDeep},
        {"an unused entity that refers to itself", "<!DOCTYPE r [" + unusedLoop + "]><r/>", std::nullopt},
        {"an entity that refers to itself through another",
         "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", Kind::malformed},
        {"an entity that reaches one referring to itself, in an attribute value",
         "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&b;\">]><r x='&a;'/>", Kind::malformed},
        {"a parameter entity that refers to itself through another",
         "<!DOCTYPE r [<!ENTITY % a \"&#37;b;\"><!ENTITY % b \"&#37;a;\">%a;]><r/>", Kind::malformed},
        {"an element left open", repeated("<a>", 300), Kind::tooDeep},
        {"a mismatched end tag", "<r><a></r>", Kind::malformed},
    };
    class Elements final : public SaxHandler {
    public:
        void startElement(std::string_view, std::span<const SaxAttribute>) override {}
        void endElement() override {}
        void characters(std::string_view) override {}
    };
    for (const auto& c : cases) {
        Elements elements;
        const std::optional<XMLParseError> error = readXML(c.document, elements, {}, OtherMarkup::dropped);
        ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.what << ": " << (error ? error->message.toStdString() : "");
        if (error) {
            EXPECT_EQ(error->kind, *c.kind) << c.what << ": " << error->message.toStdString();
        }
    }
    // The message names the bound the reading stopped at.
    Elements elements;
    const std::optional<XMLParseError> deep = readXML(chain(9, "<r>&@;</r>"), elements, {}, OtherMarkup::dropped);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->message, QStringLiteral("Entity references nest more than 8 deep"));
    const std::optional<XMLParseError> expanded =
        readXML(emptyThousand + "<r>" + repeated("&a;", 10'000) + "</r>", elements, {}, OtherMarkup::dropped);
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded->message, QStringLiteral("Entity references inside entities are expanded more than 262144 times"));
    EXPECT_EQ(expanded->expansionsAllowed, 262'144);
}

TEST(XMLReadWrite, DeclaredEncoding)
{
    // Bytes follow their declaration...
    EXPECT_EQ(rewritten("<?xml version='1.0' encoding='ISO-8859-1'?><r>caf\xe9</r>"), QStringLiteral("<r>café</r>\n"));
    // ...unless they come from a text that was already decoded.
    const ReadOptions decoded{.ignoreDeclaredEncoding = true};
    EXPECT_EQ(rewritten("<?xml version='1.0' encoding='ISO-8859-1'?><r>caf\xc3\xa9</r>", decoded),
              QStringLiteral("<r>café</r>\n"));
    EXPECT_EQ(rewritten("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>é</r>", decoded), QStringLiteral("<r>é</r>\n"));
}

TEST(XMLReadWrite, ParseEntries)
{
    const XMLPtr top = XML::parse(QByteArray("<r><c>1</c></r>"));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->parent(), nullptr);
    EXPECT_EQ(top->children().front()->parent(), top);
    EXPECT_EQ(XML::parse(QByteArray("<!-- no element -->")), nullptr);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("doc.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<doc n=\"2\"/>");
    file.close();
    ASSERT_TRUE(XML::parseFile(path));
    EXPECT_EQ((*XML::parseFile(path))[u"$n"].parsedValue<int>(), 2);
    EXPECT_EQ(XML::parseFile(folder.filePath(QStringLiteral("missing.xml"))), nullptr);
    EXPECT_EQ(XML::parseResource(QStringLiteral("missing.xml")), nullptr);

    const QString text = QStringLiteral("<r>é</r>");
    for (const auto encoding : {QStringConverter::Utf8, QStringConverter::Utf16, QStringConverter::Utf16BE,
                                QStringConverter::Utf32, QStringConverter::Latin1}) {
        const XMLPtr read = XML::parseText(text, encoding);
        ASSERT_TRUE(read) << int(encoding);
        EXPECT_EQ(read->value(), QStringLiteral("é"));
    }
    // No lossy encoding.
    EXPECT_EQ(XML::parseText(QStringLiteral("<r>ā</r>"), QStringConverter::Latin1), nullptr);
    EXPECT_EQ(XML::parseText(QStringLiteral("<r>") + QChar(0xD800) + QStringLiteral("</r>"), QStringConverter::Utf8),
              nullptr);
}

TEST(XMLReadWrite, Cleaning)
{
    const struct {
        const char16_t* input;
        const char16_t* expected;
    } cases[] = {
        {u"<?xml version=\"1.0\" encoding=\"utf-16\"?><r/>", u"<?xml version=\"1.0\"?><r/>"},
        {u"<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>", u"<?xml version=\"1.0\"?><r/>"},
        {u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"},
        {u"<a id=\u201Cx\u201D/>", u"<a id=\"x\"/>"},
        // Indentation and line-end tabs go; a tab inside a text stays.
        {u"\t<a>\n\t\t<b>x\ty</b> \t\n</a>\t\n", u"<a>\n<b>x\ty</b> \n</a>"},
        {u"<a>\t \t</a>", u"<a> </a>"},
        // Inside markup nothing changes, also behind a quoted ">".
        {u"<a\tb=\"1\t>\t\"\tc='\t'/>", u"<a\tb=\"1\t>\t\"\tc='\t'/>"},
        {u"<a b=\u201C>\t\u201D/>", u"<a b=\">\t\"/>"},
        {u"<a><!--\t-->\t<![CDATA[\t]]><?p \t?></a>", u"<a><!--\t--><![CDATA[\t]]><?p \t?></a>"},
        {u"<!DOCTYPE a [\t<!ENTITY e \"\t>\">\t]>\t<a/>", u"<!DOCTYPE a [\t<!ENTITY e \"\t>\">\t]><a/>"},
        {u" \n\t ", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanXMLText(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString();
    EXPECT_EQ(cleanXMLText(u"\t<a b=\u201C\t\u201D>\t\u201Cx\u201D\t</a>\n", CurlyQuotes::kept),
              QString::fromUtf16(u"<a b=\u201C\t\u201D>\u201Cx\u201D</a>"));
}

// A text is read as it is, curly double quotes and all; only one that does not read so is read with
// them made straight, and not even that where its fault lies well before the first of them.
TEST(XMLReadWrite, CurlyQuotesAreMadeStraightOnlyWhenTheTextDoesNotReadWithThem)
{
    const QString padding(200, u' ');
    const struct {
        const char* what;
        QString text;
        int readings;
        std::optional<QString> read; // the value of the top element's "t" attribute, or its text
    } cases[] = {
        {"a curly quote inside straight quotes", QStringLiteral("<g t=\"\u201C\"/>"), 1, QStringLiteral("\u201C")},
        {"curly quotes in a text", QStringLiteral("<g>\u201Cx\u201D</g>"), 1, QStringLiteral("\u201Cx\u201D")},
        {"an attribute value typed with curly quotes", QStringLiteral("<g t=\u201Cx\u201D>\u201Cy\u201D</g>"), 2,
         QStringLiteral("x")},
        {"an attribute value typed with two closing curly quotes", QStringLiteral("<g t=\u201Dx\u201D/>"), 2,
         QStringLiteral("x")},
        {"a fault after the first curly quote", QStringLiteral("<g>\u201C</h>"), 2, std::nullopt},
        {"a fault well before the first curly quote", QStringLiteral("<g></h>") + padding + QStringLiteral("<g t=\"\u201C\"/>"),
         1, std::nullopt},
        {"no curly quote", QStringLiteral("<g></h>"), 1, std::nullopt},
    };
    for (const auto& c : cases) {
        int readings = 0;
        struct Read {
            std::optional<XMLParseError> error;
            XMLPtr root;
        };
        const std::optional<Read> read = readCleanedXMLText(c.text, [&readings](QByteArrayView bytes) {
            ++readings;
            SimpleXMLParser parser(bytes.toByteArray(), {.ignoreDeclaredEncoding = true});
            (void)parser.parse();
            return Read{parser.parseError(), parser.root()};
        });
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(readings, c.readings) << c.what;
        ASSERT_EQ(!read->error, c.read.has_value()) << c.what;
        if (c.read) {
            const QString* attribute = read->root->attributes().find(u"t");
            EXPECT_EQ(attribute ? *attribute : read->root->value().value_or(QString()), *c.read) << c.what;
        }
    }
}

namespace {

// Element names, attributes in order, trimmed texts and the number of children, node by node,
// parents first: what writing a tree must keep.
std::vector<std::string> shapeOf(const XML& root)
{
    std::vector<std::string> shape;
    std::vector<const XML*> nodes{&root};
    for (std::size_t next = 0; next < nodes.size(); ++next) {
        const XML& node = *nodes[next];
        QString line = node.name() + u'(' + QString::number(node.children().size()) + u')';
        for (const auto& [name, value] : node.attributes())
            line += u' ' + name + u'=' + value;
        // An empty start-end pair reads back without a value.
        const QString text = node.value().value_or(QString());
        line += QStringLiteral(" text=") + quillery::trimWhitespacesAndNewlines(text).toString();
        shape.push_back(line.toStdString());
        for (const XMLPtr& child : node.children())
            nodes.push_back(child.get());
    }
    return shape;
}

} // namespace

TEST(XMLReadWrite, WrittenTextReadsAsTheSameTree)
{
    const QByteArray documents[] = {
        // Found by fuzzing: carriage returns and markup-like text before a child, an attribute
        // whose name starts with U+FEFF, a default namespace.
        QByteArray("<r a=\"1iem\" b=\"1@@urn:a\" \xEF\xBB\xBFxmlns=\"urn:d\">\n\rggggggggggWWW\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r("
                   "\r\r\r\r\r>@item id=\"x\"/><item id=\"\" b=\"0\" c=\"$id\" d=\"-1\" e=\"999999999999999y\">2</item></r>"),
        // Characters that a reader would normalize if they were written raw.
        QByteArray("<t a=\"x&#9;y&#10;z&#13;w\">p&#13;q\r\nr&#9;s<c b=\"&#13;&#10;\">&#13;</c></t>"),
    };
    for (const QByteArray& document : documents) {
        SimpleXMLParser parser(document);
        ASSERT_TRUE(parser.parse()) << document.toStdString();
        ASSERT_TRUE(parser.root());
        const QString written = parser.root()->serializedText();
        const XMLPtr reread = XML::parseText(written, QStringConverter::Utf8);
        ASSERT_TRUE(reread) << written.toStdString();
        EXPECT_EQ(shapeOf(*reread), shapeOf(*parser.root())) << written.toStdString();
    }
}

namespace {

// A document of random shape: nesting, text before, between and after children (blank or not),
// references, CDATA, comments, attributes with characters to escape.
void appendRandomElement(QByteArray& out, QRandomGenerator& random, int depth)
{
    static const char* const texts[] = {"", "  \n ", "x", " a &amp; b ", "&#13;", "\t", "\xC3\xA9\xF0\x9F\x98\x80",
                                        "<![CDATA[c<d]]>", "<!-- n -->", "&#xFEFF;", " y\r\nz "};
    static const char* const attributes[] = {" a=\"1\"", " b=\"&lt;'&#9;\"", " p:k=\"v\"", " c=\"\"", " a=\"2\""};
    static const char* const names[] = {"e", "p:f", "\xC3\xA9"};
    const QByteArray name = names[random.bounded(int(std::size(names)))];
    out += '<' + name;
    for (int i = random.bounded(3); i > 0; --i)
        out += attributes[random.bounded(int(std::size(attributes)))];
    const int children = depth < 5 ? random.bounded(4) : 0;
    if (children == 0 && random.bounded(2) == 0) {
        out += "/>";
        return;
    }
    out += '>';
    out += texts[random.bounded(int(std::size(texts)))];
    for (int i = 0; i < children; ++i) {
        appendRandomElement(out, random, depth + 1);
        out += texts[random.bounded(int(std::size(texts)))];
    }
    out += "</" + name + '>';
}

} // namespace

TEST(XMLReadWrite, StreamedBeautifyingWritesWhatTheTreeWrites)
{
    QRandomGenerator random(7);
    std::vector<QByteArray> documents;
    for (int i = 0; i < 3000; ++i) {
        QByteArray document = "<r xmlns:p=\"urn:p\">";
        appendRandomElement(document, random, 1);
        document += "</r>";
        // Some cut short, to fail alike.
        if (random.bounded(8) == 0)
            document.truncate(random.bounded(int(document.size())));
        documents.push_back(document);
    }
    for (const char* document : {"<r/>", "<a>x<b/>y</a>", "<a><b/>  </a>", "<a> <b/>x</a>", "<a/><b/>", "text", ""})
        documents.emplace_back(document);

    for (const QByteArray& document : documents) {
        SimpleXMLParser parser(document);
        const bool parsed = parser.parse();
        const BeautifiedXML beautified = beautifyXML(document, {}, quillery::OutputLimit::none());
        ASSERT_EQ(beautified.error.has_value(), !parsed) << document.toStdString();
        if (!parsed) {
            EXPECT_EQ(beautified.error->message, parser.parseError()->message) << document.toStdString();
            continue;
        }
        ASSERT_EQ(beautified.written.text.has_value(), parser.root() != nullptr) << document.toStdString();
        if (parser.root()) {
            EXPECT_EQ(*beautified.written.text, parser.root()->serializedText()) << document.toStdString();
        }
    }
}
