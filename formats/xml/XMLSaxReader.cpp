#include "formats/xml/XMLSaxReader.h"

#include "base/Logging.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillery::xml {

namespace {

// Decoded text may grow to this many times the document's size, and at least to kMinimumTextBudget,
// before the reading stops: entity expansion beyond that is an attack, not a document.
constexpr qint64 kTextGrowthLimit = 16;
constexpr qint64 kMinimumTextBudget = qint64(16) << 20;

std::string_view view(const xmlChar* text) { return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view(); }

std::string_view view(const xmlChar* text, int length)
{
    return std::string_view(reinterpret_cast<const char*>(text), std::size_t(length));
}

// Every external resource (a DTD, an external entity, over any scheme) is refused, whatever the
// options of whoever parses in this process.
xmlParserInputPtr refuseExternalResource(const char*, const char*, xmlParserCtxtPtr)
{
    qCDebug(lcFormats) << "XML: an external resource was refused";
    return nullptr;
}

void prepareLibrary()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalResource);
    });
}

// Messages that the library raises outside a parser context (character conversion, for one) go to
// the formats logging category instead of standard error while this thread reads.
void logLibraryMessage(void*, xmlErrorPtr error)
{
    if (error && error->message)
        qCDebug(lcFormats).noquote() << QStringLiteral("XML:") << QString::fromUtf8(error->message).trimmed();
}

class LibraryMessagesLogged {
public:
    LibraryMessagesLogged() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, logLibraryMessage);
    }
    ~LibraryMessagesLogged() { xmlSetStructuredErrorFunc(context_, handler_); }
    LibraryMessagesLogged(const LibraryMessagesLogged&) = delete;
    LibraryMessagesLogged& operator=(const LibraryMessagesLogged&) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

// The document's bytes, handed to the reader in the pieces it asks for, so that it keeps only a
// window of them instead of a copy of the whole.
struct ByteSource {
    const char* next;
    qsizetype remaining;
};

int readBytes(void* context, char* buffer, int length)
{
    auto* source = static_cast<ByteSource*>(context);
    const int count = int(std::min<qsizetype>(length, source->remaining));
    std::memcpy(buffer, source->next, std::size_t(count));
    source->next += count;
    source->remaining -= count;
    return count;
}

struct ContextDeleter {
    void operator()(xmlParserCtxtPtr context) const
    {
        if (context->myDoc)
            xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
        xmlFreeParserCtxt(context);
    }
};

// The state of one reading; the parser context's _private points to it.
class Reading {
public:
    Reading(SaxHandler& saxHandler, xmlParserCtxtPtr parserContext, qint64 inputSize)
        : handler(saxHandler), context(parserContext),
          textBudget(std::max(kMinimumTextBudget, inputSize > LLONG_MAX / kTextGrowthLimit
                                                      ? LLONG_MAX
                                                      : inputSize * kTextGrowthLimit))
    {
    }

    static Reading& of(void* context) { return *static_cast<Reading*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

    // Counts decoded text against the budget; false (and the reading stopped) once it is spent.
    bool admit(std::size_t bytes)
    {
        if (stopped)
            return false;
        textSeen += qint64(bytes);
        if (textSeen <= textBudget)
            return true;
        stopped = true;
        error = XMLParseError{QStringLiteral("Decoded text exceeds %1 times the document's size").arg(kTextGrowthLimit),
                              xmlSAX2GetLineNumber(context), xmlSAX2GetColumnNumber(context)};
        xmlStopParser(context);
        return false;
    }

    SaxHandler& handler;
    xmlParserCtxtPtr context;
    std::optional<XMLParseError> error;
    bool stopped = false;
    // Scratch space of the start-tag callback, kept between elements.
    std::string elementName;
    std::vector<std::string> attributeNames;
    std::vector<SaxAttribute> attributes;

private:
    qint64 textBudget;
    qint64 textSeen = 0;
};

void qualifiedName(std::string& name, const xmlChar* prefix, const xmlChar* localName)
{
    name.clear();
    if (prefix) {
        name += view(prefix);
        name += ':';
    }
    name += view(localName);
}

void onStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                    const xmlChar** attributes)
{
    Reading& reading = Reading::of(context);
    std::size_t valueBytes = 0;
    for (int i = 0; i < namespaceCount; ++i)
        valueBytes += view(namespaces[2 * i + 1]).size();
    for (int i = 0; i < attributeCount; ++i)
        valueBytes += std::size_t(attributes[5 * i + 4] - attributes[5 * i + 3]);
    if (!reading.admit(valueBytes))
        return;

    qualifiedName(reading.elementName, prefix, localName);
    const std::size_t count = std::size_t(namespaceCount + attributeCount);
    if (reading.attributeNames.size() < count)
        reading.attributeNames.resize(count);
    reading.attributes.clear();
    for (int i = 0; i < namespaceCount; ++i) {
        std::string& name = reading.attributeNames[std::size_t(i)];
        qualifiedName(name, namespaces[2 * i] ? BAD_CAST "xmlns" : nullptr,
                      namespaces[2 * i] ? namespaces[2 * i] : BAD_CAST "xmlns");
    }
    for (int i = 0; i < attributeCount; ++i)
        qualifiedName(reading.attributeNames[std::size_t(namespaceCount + i)], attributes[5 * i + 1], attributes[5 * i]);
    // Views only once every name is in place.
    for (int i = 0; i < namespaceCount; ++i)
        reading.attributes.push_back({reading.attributeNames[std::size_t(i)], view(namespaces[2 * i + 1])});
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar* value = attributes[5 * i + 3];
        reading.attributes.push_back({reading.attributeNames[std::size_t(namespaceCount + i)],
                                      view(value, int(attributes[5 * i + 4] - value))});
    }
    reading.handler.startElement(reading.elementName, reading.attributes);
}

void onEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Reading& reading = Reading::of(context);
    if (!reading.stopped)
        reading.handler.endElement();
}

void onCharacters(void* context, const xmlChar* text, int length)
{
    Reading& reading = Reading::of(context);
    if (reading.admit(std::size_t(length)))
        reading.handler.characters(view(text, length));
}

void onCDataReported(void* context, const xmlChar* text, int length)
{
    Reading& reading = Reading::of(context);
    if (reading.admit(std::size_t(length)))
        reading.handler.cdata(view(text, length));
}

void onCDataDropped(void*, const xmlChar*, int) {}

void onComment(void* context, const xmlChar*)
{
    Reading& reading = Reading::of(context);
    if (!reading.stopped)
        reading.handler.otherMarkup();
}

void onProcessingInstruction(void* context, const xmlChar*, const xmlChar*)
{
    Reading& reading = Reading::of(context);
    if (!reading.stopped)
        reading.handler.otherMarkup();
}

void onError(void* context, xmlErrorPtr error)
{
    if (!error || error->level < XML_ERR_ERROR)
        return;
    Reading& reading = Reading::of(context);
    // The reason the reading was stopped stays the reported one.
    if (reading.stopped)
        return;
    reading.error = XMLParseError{QString::fromUtf8(error->message).trimmed(), error->line, error->int2};
}

} // namespace

void keepDistinctNames(std::span<const SaxAttribute> attributes, std::vector<SaxAttribute>& distinct)
{
    distinct.clear();
    constexpr std::size_t kPairwiseLimit = 16;
    if (attributes.size() <= kPairwiseLimit) {
        for (const SaxAttribute& attribute : attributes) {
            const auto same = std::find_if(distinct.begin(), distinct.end(),
                                           [&](const SaxAttribute& kept) { return kept.name == attribute.name; });
            if (same == distinct.end())
                distinct.push_back(attribute);
            else
                same->value = attribute.value;
        }
        return;
    }
    std::unordered_map<std::string_view, std::size_t> placeOfName;
    placeOfName.reserve(attributes.size());
    for (const SaxAttribute& attribute : attributes) {
        const auto [place, added] = placeOfName.try_emplace(attribute.name, distinct.size());
        if (added)
            distinct.push_back(attribute);
        else
            distinct[place->second].value = attribute.value;
    }
}

std::optional<XMLParseError> readXML(QByteArrayView bytes, SaxHandler& handler, const ReadOptions& options,
                                     OtherMarkup otherMarkup)
{
    prepareLibrary();
    // The reader's own message for these.
    if (bytes.isEmpty())
        return XMLParseError{QStringLiteral("Document is empty"), 1, 1};

    ByteSource source{bytes.data(), bytes.size()};
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(
        xmlCreateIOParserCtxt(nullptr, nullptr, readBytes, nullptr, &source, XML_CHAR_ENCODING_NONE));
    if (!context)
        return XMLParseError{QStringLiteral("Out of memory"), 1, 1};

    // The default handler declares entities and the document type; the content is ours.
    xmlSAXHandler* sax = context->sax;
    xmlSAXVersion(sax, 2);
    sax->startElementNs = onStartElement;
    sax->endElementNs = onEndElement;
    sax->characters = onCharacters;
    sax->ignorableWhitespace = onCharacters;
    sax->reference = nullptr;
    sax->serror = onError;
    if (otherMarkup == OtherMarkup::reported) {
        sax->cdataBlock = onCDataReported;
        sax->comment = onComment;
        sax->processingInstruction = onProcessingInstruction;
    } else {
        sax->cdataBlock = onCDataDropped;
        sax->comment = nullptr;
        sax->processingInstruction = nullptr;
    }

    const LibraryMessagesLogged logged;
    Reading reading(handler, context.get(), bytes.size());
    context->_private = &reading;
    // Internal entities are expanded; nothing outside the bytes is read. The depth and
    // amplification limits stay on (no huge-document option).
    int parseOptions = XML_PARSE_NOENT | XML_PARSE_NONET;
    if (options.ignoreDeclaredEncoding)
        parseOptions |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(context.get(), parseOptions);
    xmlParseDocument(context.get());

    if (reading.error)
        qCDebug(lcFormats).noquote() << QStringLiteral("XML: %1:%2: %3")
                                            .arg(reading.error->line)
                                            .arg(reading.error->column)
                                            .arg(reading.error->message);
    return reading.error;
}

} // namespace quillery::xml
