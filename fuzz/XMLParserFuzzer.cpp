// The XML library on arbitrary bytes: the tree reader, the one-pass JSON converter (which must
// agree with it on what reads), the writer (whose text of a tree must read again to a tree of the
// same shape), lookups whose keys are the document's own attribute values, and the typed readings
// of every text in the tree.
//
// Input: one byte of settings (bit 0 ignores the declared encoding), then the document.

#include "FuzzSupport.h"

#include "base/Json.h"
#include "formats/xml/SimpleXMLParser.h"
#include "formats/xml/XML.h"
#include "formats/xml/XMLToJSON.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quillery;
using namespace quillery::xml;

namespace {

// Every node of the tree, parents before their children; no recursion, as trees may be deep.
std::vector<const XML*> nodesOf(const XML& root)
{
    std::vector<const XML*> nodes{&root};
    for (std::size_t next = 0; next < nodes.size(); ++next) {
        for (const XMLPtr& child : nodes[next]->children())
            nodes.push_back(child.get());
    }
    return nodes;
}

// Element names, attribute names and the number of children, node by node: what a written tree
// keeps. Texts are left out: writing trims them and leaves out the text between children.
bool sameShape(const XML& a, const XML& b)
{
    const std::vector<const XML*> left = nodesOf(a);
    const std::vector<const XML*> right = nodesOf(b);
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i]->name() != right[i]->name() || left[i]->children().size() != right[i]->children().size() ||
            left[i]->attributes().size() != right[i]->attributes().size())
            return false;
        auto leftAttribute = left[i]->attributes().begin();
        for (const auto& [name, value] : right[i]->attributes()) {
            if (leftAttribute++->first != name)
                return false;
        }
    }
    return true;
}

template <typename Provider>
void readEveryWay(const StringProvider<Provider>& provider)
{
    (void)provider.template parsedValue<bool>();
    (void)provider.template parsedValue<qint8>();
    (void)provider.template parsedValue<quint16>();
    (void)provider.template parsedValue<qint64>();
    (void)provider.template parsedValue<quint64>();
    (void)provider.template parsedValue<float>();
    (void)provider.template parsedValue<double>();
}

void lookUp(const XML& root, const XML& node)
{
    for (const auto& [name, value] : node.attributes()) {
        const XMLSubscriptResult found = root[value];
        readEveryWay(found);
        // A second step from what was found, null results included.
        const XMLSubscriptResult further = found[name];
        readEveryWay(further);
        if (further.kind() == XMLSubscriptResult::Kind::null && further.failureMessage().isEmpty())
            fuzz::fail("a failed lookup has no message", value + QStringLiteral(" / ") + name);
        for (const XMLPtr& each : found)
            (void)each->subscript(XMLSubscriptKey::atIndex(-1));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const ReadOptions options{.ignoreDeclaredEncoding = bool(data[0] & 1)};
    const QByteArray document(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    SimpleXMLParser parser(document, options);
    const bool read = parser.parse();
    const XMLToJSONResult converted = convertToJSON(document, options);
    if (read != !converted.error)
        fuzz::fail("the tree reader and the JSON converter disagree on whether a document reads",
                   QString::fromUtf8(document));
    if (converted.json.has_value() != (read && parser.root()))
        fuzz::fail("the JSON converter finds no element where the tree reader does, or the other way",
                   QString::fromUtf8(document));
    if (converted.json)
        (void)json::write(*converted.json, {.pretty = true});
    if (!read || !parser.root())
        return 0;

    const XML& root = *parser.root();
    const std::vector<const XML*> nodes = nodesOf(root);
    for (const XML* node : nodes) {
        readEveryWay(*node);
        lookUp(root, *node);
    }

    const QString written = root.serializedText();
    const XMLPtr reread = XML::parseText(written, QStringConverter::Utf8);
    if (!reread)
        fuzz::fail("the written text of a tree does not read", written);
    if (!sameShape(root, *reread))
        fuzz::fail("the written text of a tree reads as a tree of another shape", written);
    return 0;
}
