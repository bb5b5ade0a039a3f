#include "tests/support/TestActions.h"

#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "base/Json.h"
#include "engine/ActionFactory.h"
#include "engine/RunContext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

using namespace quillery;

namespace {

QString beautify(const char* text) { return TextActionXML::beautify(QString::fromUtf8(text), test::sharedRunContext()); }
QString toJSON(const QString& text) { return TextActionXMLtoJSON::convert(text, test::sharedRunContext()); }
QString toJSON(const char* text) { return toJSON(QString::fromUtf8(text)); }

// The JSON a conversion gave, in member order; nothing when the output is not JSON.
std::optional<json::Json> parsedJSON(const QString& output) { return json::parse(output.toUtf8()); }

QByteArray billionLaughs()
{
    QByteArray document = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int level = 1; level <= 9; ++level)
        document += "<!ENTITY l" + QByteArray::number(level) + " \"" +
                    ("&l" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
    return document + "]><r>&l9;</r>";
}

} // namespace

TEST(BeautifyXML, Examples)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"<r/>", "<r/>\n"},
        {"<a><b><c>x</c></b><d/></a>", "<a>\n\t<b>\n\t\t<c>x</c>\n\t</b>\n\t<d/>\n</a>\n"},
        // The lower-case declarations go, so the text reads as the UTF-8 it is.
        {"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<r>é</r>", "<r>é</r>\n"},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><r>é</r>", "<r>é</r>\n"},
        {"<a id=\u201C1\u201D/>", "<a id=\"1\"/>\n"},
        // Curly quotes are made straight only in a text that does not read with them.
        {"<a id=\u201C1\u201D>\u201Cx\u201D</a>", "<a id=\"1\">&quot;x&quot;</a>\n"},
        {"<l:gentext xmlns:l=\"urn:l\" key=\"quote\" text=\"\u201C\">\u201Cx\u201D</l:gentext>",
         "<l:gentext xmlns:l=\"urn:l\" key=\"quote\" text=\"\u201C\">\u201Cx\u201D</l:gentext>\n"},
        {"<a><![CDATA[gone]]><!-- gone -->kept</a>", "<a>kept</a>\n"},
        {"<a><blank>  </blank><empty/></a>", "<a>\n\t<blank></blank>\n\t<empty/>\n</a>\n"},
        {"<a>x <b/> y</a>", "<a>x  y\n\t<b/>\n</a>\n"},
        // Indentation tabs go; a tab between words of a text stays.
        {"<a>\n\t<b>one\ttwo</b>\n</a>", "<a>\n\t<b>one\ttwo</b>\n</a>\n"},
        {"<a\tk=\"v\"/>", "<a k=\"v\"/>\n"},
        {"<t>&lt;&amp;&gt; it's</t>", "<t>&lt;&amp;&gt; it&apos;s</t>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(beautify(c.input), QString::fromUtf8(c.expected)) << c.input;
}

TEST(BeautifyXML, ActionWithoutOptions)
{
    const TextActionPtr action = makeAction(TextActionType::XML);
    ASSERT_TRUE(dynamic_cast<TextActionXML*>(action.get()));
    EXPECT_EQ(action->name(), QStringLiteral("Beautify XML "));
    EXPECT_FALSE(action->hasOptions());
    EXPECT_FALSE(action->showDetails());
    EXPECT_TRUE(dynamic_cast<TextActionXML*>(action->copy().get()));
    RunIdentifier runs;
    EXPECT_EQ(action->transform(QStringLiteral("<a><b/></a>"), RunContext(runs)), QStringLiteral("<a>\n\t<b/>\n</a>\n"));
}

TEST(XMLtoJSON, Examples)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"<r><a>1</a><b>2</b></r>", R"({"r":{"a":"1","b":"2"}})"},
        {"<r><i><v>1</v></i><i><v>2</v></i></r>", R"({"r":{"i":[{"v":"1"},{"v":"2"}]}})"},
        {"<r id=\"5\"/>", R"({"r":{"id":"5"}})"},
        {"<e/>", R"({"e":{}})"},
        {"<e> </e>", R"({"e":{}})"},
        {"<r xmlns:a=\"urn:a\"><a:b>1</a:b></r>", R"({"r":{"xmlns:a":"urn:a","a:b":"1"}})"},
        // Same-named text siblings, also apart, and a child named like an attribute.
        {"<r><a>1</a><a>2</a></r>", R"({"r":{"a":["1","2"]}})"},
        {"<r id=\"1\"><a>x</a><b/><id>2</id><a>y</a></r>", R"({"r":{"id":["1","2"],"a":["x","y"],"b":{}}})"},
        // Text beside attributes or children.
        {"<e k=\"v\">text</e>", R"({"e":{"k":"v","#text":"text"}})"},
        {"<p>Hello <b>world</b> again<!-- c -->!</p>", R"({"p":{"#text":"Hello again!","b":"world"}})"},
        // Every character arrives: quotes, backslashes, "#", entities and references, CDATA.
        {"<t q='say \"hi\"' h=\"#1\">a\\b # \"c\"</t>", R"({"t":{"q":"say \"hi\"","h":"#1","#text":"a\\b # \"c\""}})"},
        {"<t>&amp;&lt;&apos;&#65;&#x263A;&#9;</t>", "{\"t\":\"&<'A\u263A\"}"},
        {"<t>a&#9;b&#10;c</t>", R"({"t":"a\tb\nc"})"},
        {"<t><![CDATA[<x> & y]]></t>", R"({"t":"<x> & y"})"},
        {"<!DOCTYPE t [<!ENTITY e \"ent\">]><t a=\"&e;\">&e;</t>", R"({"t":{"a":"ent","#text":"ent"}})"},
        {"<g text=\"\u201C\"/>", "{\"g\":{\"text\":\"\u201C\"}}"},
        {"<g text=\u201C\u201D/>", R"({"g":{"text":""}})"},
    };
    for (const auto& c : cases) {
        const QString output = toJSON(c.input);
        const std::optional<json::Json> converted = parsedJSON(output);
        ASSERT_TRUE(converted) << c.input << " gave " << output.toStdString();
        EXPECT_EQ(*converted, *json::parse(QByteArray(c.expected))) << c.input << " gave " << output.toStdString();
    }
}

TEST(XMLtoJSON, LayoutOfBeautifyJSONAndIndentationIgnored)
{
    const char* expected = "{\n"
                           "  \"r\" : {\n"
                           "    \"i\" : [\n"
                           "      {\n"
                           "        \"v\" : \"1\\/2\"\n"
                           "      },\n"
                           "      {}\n"
                           "    ]\n"
                           "  }\n"
                           "}";
    EXPECT_EQ(toJSON("<r><i><v>1/2</v></i><i/></r>"), QString::fromUtf8(expected));
    EXPECT_EQ(toJSON("<r>\r\n\t<i>\n\t\t<v>1/2</v>\n\t</i>\n  <i>\n  </i>\n</r>\n"), QString::fromUtf8(expected));
}

TEST(XMLtoJSON, ActionProperties)
{
    const TextActionPtr action = makeAction(TextActionType::XMLtoJSON);
    ASSERT_TRUE(dynamic_cast<TextActionXMLtoJSON*>(action.get()));
    EXPECT_EQ(action->name(), QStringLiteral("XML → JSON"));
    EXPECT_TRUE(action->hasOptions());
    EXPECT_TRUE(action->showDetails());
    EXPECT_TRUE(dynamic_cast<TextActionXMLtoJSON*>(action->copy().get()));
    RunIdentifier runs;
    EXPECT_EQ(action->transform(QStringLiteral("<a>1</a>"), RunContext(runs)), QStringLiteral("{\n  \"a\" : \"1\"\n}"));
}

TEST(XMLActions, FailureTexts)
{
    EXPECT_EQ(kCannotReadXMLText.size(), 26);
    EXPECT_EQ(kNotValidXMLText.size(), 24);
    EXPECT_EQ(kXMLParserExceptionText.size(), 31);
    EXPECT_EQ(kCouldNotGenerateValidJSONText.size(), 40);

    const QString loneSurrogate = QStringLiteral("<a>") + QChar(0xDC00) + QStringLiteral("</a>");
    // Each level holds the next and an empty sibling of the same name: an object and an array per
    // level, deeper than JSON may nest.
    const QString deepArrays = QString(QStringLiteral("<c>")).repeated(256) + QString(QStringLiteral("<c/></c>")).repeated(256);
    const struct {
        QString input;
        QStringView beautified;
        QStringView converted;
    } cases[] = {
        {loneSurrogate, kCannotReadXMLText, kCannotReadXMLText},
        {QString(), kNotValidXMLText, kNotValidXMLText},
        {QStringLiteral(" \n\t "), kNotValidXMLText, kNotValidXMLText},
        {QStringLiteral("plain text"), kNotValidXMLText, kNotValidXMLText},
        {QStringLiteral("<a><b></a>"), kNotValidXMLText, kNotValidXMLText},
        {QStringLiteral("<a/><b/>"), kNotValidXMLText, kNotValidXMLText},
        {deepArrays, QStringView(), kCouldNotGenerateValidJSONText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.left(60).toStdString());
        if (!c.beautified.isNull()) {
            EXPECT_EQ(TextActionXML::beautify(c.input, test::sharedRunContext()), c.beautified);
        }
        EXPECT_EQ(toJSON(c.input), c.converted);
    }
}

// A well-formed document past one of the reader's bounds, the work of checking it or its nesting,
// is not called invalid: the text comes back as it was and the step says it reached that limit.
TEST(XMLActions, DocumentsPastTheReadersBoundsGiveTheirInputBack)
{
    QString crowded = QStringLiteral("<r");
    for (int i = 0; i < 100'000; ++i)
        crowded += QStringLiteral(" a%1=\"\"").arg(i);
    crowded += QStringLiteral("/>");
    // One 100 KB entity referenced 10⁴ times: far more text than the document.
    const QString expanding = QStringLiteral("<!DOCTYPE r [<!ENTITY e \"") + QString(100 * 1024, u'x') +
                              QStringLiteral("\">]><r>") + QString(QStringLiteral("&e;")).repeated(10'000) +
                              QStringLiteral("</r>");
    // A 3 KB entity of plain text written in each of 6,000 sections: past 16 MB with the sections'
    // own text and their default role, before the references alone are.
    const QString legalSections = QStringLiteral("<!DOCTYPE book [<!ENTITY legal \"") + QString(3000, u'l') +
                                  QStringLiteral("\"><!ATTLIST section role CDATA \"terms\">]><book>") +
                                  QStringLiteral("<section><title>Terms</title><para>&legal;</para></section>\n").repeated(6000) +
                                  QStringLiteral("</book>");
    // Entities three deep expanding to 1,000 characters, past the XML library's own bound.
    const QString amplified = QStringLiteral("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"") +
                              QStringLiteral("&a;").repeated(10) + QStringLiteral("\"><!ENTITY c \"") +
                              QStringLiteral("&b;").repeated(10) + QStringLiteral("\">]><r>&c;</r>");
    // Entities nested 9 deep, one past the reader's bound.
    QString nested = QStringLiteral("<!DOCTYPE r [<!ENTITY e1 \"x\">");
    for (int i = 2; i <= 9; ++i)
        nested += QStringLiteral("<!ENTITY e%1 \"&e%2;\">").arg(i).arg(i - 1);
    nested += QStringLiteral("]><r>&e9;</r>");
    // An entity that expands to nothing, 306,000 times; and the same after 4 MB of comment, where
    // the count grows with the document.
    const QString expandingToNothing = QStringLiteral("<!DOCTYPE r [<!ENTITY e \"\"><!ENTITY a \"") +
                                       QString(QStringLiteral("&e;")).repeated(50) + QStringLiteral("\">]><r>") +
                                       QString(QStringLiteral("&a;")).repeated(6000) + QStringLiteral("</r>");
    const QString expandingToNothingInALongDocument =
        QString(expandingToNothing).replace(QStringLiteral("<r>"), QStringLiteral("<r><!--%1-->").arg(QString(4 << 20, u'c')))
            .replace(QStringLiteral("</r>"), QString(QStringLiteral("&a;")).repeated(15'000) + QStringLiteral("</r>"));
    // 1,000 declared defaults added to each of 100 elements.
    QString defaulted = QStringLiteral("<!DOCTYPE r [<!ATTLIST e");
    for (int i = 0; i < 1000; ++i)
        defaulted += QStringLiteral(" a%1 CDATA 'x'").arg(i);
    defaulted += QStringLiteral(">]><r>") + QString(QStringLiteral("<e/>")).repeated(100) + QStringLiteral("</r>");
    const struct {
        QString input;
        StepLimit limit;
        qint64 expansionsAllowed = 0;
    } cases[] = {
        {crowded, StepLimit::checkingWork},
        {expanding, StepLimit::entityExpansion},
        {legalSections, StepLimit::entityExpansion},
        {amplified, StepLimit::entityAmplification},
        {expandingToNothing, StepLimit::nestedEntityExpansions, 262'144},
        {expandingToNothingInALongDocument, StepLimit::nestedEntityExpansions,
         expandingToNothingInALongDocument.size() / 8},
        {defaulted, StepLimit::checkingWork},
        {QString::fromLatin1(billionLaughs()), StepLimit::entityExpansion},
        // An entity that refers to itself, never used, does not make the document invalid.
        {QString::fromLatin1(billionLaughs().replace("]>", "<!ENTITY loop \"&loop;\">]>")), StepLimit::entityExpansion},
        {nested, StepLimit::nesting},
        {QString(QStringLiteral("<a>")).repeated(100'000) + QString(QStringLiteral("</a>")).repeated(100'000),
         StepLimit::nesting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.left(40).toStdString());
        TextActionXML beautify;
        TextActionXMLtoJSON convert;
        for (TextAction* action : std::initializer_list<TextAction*>{&beautify, &convert}) {
            RunIdentifier runs;
            const RunContext context(runs);
            EXPECT_TRUE(action->transform(c.input, context) == c.input);
            const std::optional<LimitReached> reached = context.takeLimitReached();
            ASSERT_TRUE(reached);
            EXPECT_EQ(reached->limit, c.limit);
            EXPECT_EQ(reached->expansionsAllowed, c.expansionsAllowed);
        }
    }
}

TEST(XMLActions, ExternalResourcesAreNeverRead)
{
    QTemporaryDir folder;
    QFile secret(folder.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET-MARKER");
    secret.close();
    const QString url = QStringLiteral("file://") + secret.fileName();
    const QString documents[] = {
        QStringLiteral("<!DOCTYPE r [<!ENTITY e SYSTEM \"%1\">]><r>&e;</r>").arg(url),
        QStringLiteral("<!DOCTYPE r [<!ENTITY e SYSTEM \"%1\">]><r>&e;</r>").arg(secret.fileName()),
        QStringLiteral("<!DOCTYPE r [<!ENTITY % p SYSTEM \"%1\"> %p;]><r>x</r>").arg(url),
        QStringLiteral("<!DOCTYPE r SYSTEM \"%1\"><r>x</r>").arg(url),
        QStringLiteral("<!DOCTYPE r [<!ENTITY e SYSTEM \"http://127.0.0.1:9/secret\">]><r>&e;</r>"),
    };
    for (const QString& document : documents) {
        const QString beautified = TextActionXML::beautify(document, test::sharedRunContext());
        const QString converted = toJSON(document);
        EXPECT_FALSE(beautified.contains(QStringLiteral("SECRET"))) << beautified.toStdString();
        EXPECT_FALSE(converted.contains(QStringLiteral("SECRET"))) << converted.toStdString();
        // Whatever the reader makes of the missing resource, the output is one of the action's.
        EXPECT_TRUE(beautified.startsWith(u"<r") || beautified == kNotValidXMLText) << beautified.toStdString();
        EXPECT_TRUE(parsedJSON(converted) || converted == kNotValidXMLText) << converted.toStdString();
    }
}

TEST(XMLActions, LargeDocumentsConvert)
{
    // One text beyond the reader's own limit for a text node built in memory.
    const qsizetype size = qsizetype(16) << 20;
    const QString longText = QStringLiteral("<r>") + QString(size, u'y') + QStringLiteral("</r>");
    EXPECT_EQ(toJSON(longText).size(), size + 14); // {\n  "r" : "…"\n}
    EXPECT_EQ(TextActionXML::beautify(longText, test::sharedRunContext()).size(), longText.size() + 1);

    const QString siblings = QStringLiteral("<r>") + QString(QStringLiteral("<c>1</c>")).repeated(1'000'000) +
                             QStringLiteral("</r>");
    const std::optional<json::Json> parsed = parsedJSON(toJSON(siblings));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["r"]["c"].size(), 1'000'000u);
}

TEST(BeautifyXML, ElementsOfVeryManyAttributes)
{
    // Attributes and namespace declarations keep their order, up to the most a start tag may have.
    const int count = 11585;
    QString attributes;
    QString declarations;
    for (int i = 0; i < count; ++i) {
        attributes += QStringLiteral(" a%1=\"%1\"").arg(i);
        declarations += QStringLiteral(" xmlns:n%1=\"urn:%1\"").arg(i);
    }
    for (const QString& list : {attributes, declarations}) {
        const QString element = QStringLiteral("<r") + list + QStringLiteral("/>");
        EXPECT_EQ(TextActionXML::beautify(element, test::sharedRunContext()), element + u'\n');
    }
}
