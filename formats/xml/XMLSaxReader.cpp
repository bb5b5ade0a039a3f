#include "formats/xml/XMLSaxReader.h"

#include "base/Logging.h"

#include <QStringDecoder>

#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillery::xml {

namespace {

// The most entities a reference may pass through, itself included: a reference nesting deeper is
// refused before the reader expands it, so that the depth told is the one that stopped it. The
// reader's own limits lie further and move: its depth limit stops a chain of references in the
// content at 21 entities, and its amplification limits, which count the references of a chain
// again at each level, stop chains as short as 11 in the content and 9 in an attribute value of a
// small document, and of 5 in an attribute value inside an entity's value (told as expansion).
constexpr int kEntityNestingBound = 8;

// A reference written in the document costs what it expands to, as text does: the reader reads
// an entity's value anew at each reference, markup and nested references included, so what the
// references written in a document expand to may come to kTextGrowthLimit times its size, and at
// least kMinimumTextBudget. The references an expansion reads in turn are counted: the reader
// parses the value of each with a parser of its own, some 0.8 microseconds for a short one (the
// time it takes to read some 70 bytes of text), and one that expands to nothing adds no bytes to
// charge. A document may have kMinimumExpansions of them, or one for every kBytesPerExpansion of
// its bytes where that is more; past that count, one whose entity adds text goes on, charged
// kExpansionCharge bytes of what the references may still expand to, and one that adds nothing
// stops the reading. So the typographic references of a footer entity written in each section of
// a document read, and no document takes longer than one that reaches both the count and the
// bound on what its references expand to.
constexpr qint64 kMinimumExpansions = qint64(1) << 18;
constexpr qint64 kBytesPerExpansion = 8;
constexpr qint64 kExpansionCharge = 96;

// The reader keeps a document's attribute declarations, and the defaults of each element type, in
// tables whose lookups slow down as they fill: every declaration looks into both, and every start
// tag looks its element type's defaults up. A document type that declares more attributes, or
// defaults for more element types, is refused.
constexpr qint64 kMostAttributeDeclarations = qint64(1) << 16;
constexpr qint64 kMostElementTypesWithDefaults = 1024;

// The errors a document may raise before the reading stops: it is not valid from the first, and
// the reader raises some once for every attribute an element type declares, or every default it
// adds to an element, formatting each message.
constexpr int kMostErrors = 1000;

// The most attributes a start tag may have for the reader to compare them pairwise within the
// budget: the largest n with n(n - 1)/2 <= budget.
qint64 mostAttributesWithin(qint64 budget)
{
    qint64 n = qint64(std::sqrt(2.0 * double(budget))) + 1;
    while (n > 1 && n * (n - 1) / 2 > budget)
        --n;
    return n;
}

QString tooManyAttributesMessage(qint64 most)
{
    return QStringLiteral("A start tag or an element type has more than %1 attributes").arg(most);
}

bool isNameStartByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_' || byte == ':' || byte >= 0x80;
}

// Where the first start tag of the text (UTF-8, or an encoding that writes ASCII as ASCII) with more
// than `most` attributes begins; nothing when none has. Comments, CDATA sections and
// processing instructions are passed over; declarations are read through, so that the start tags
// in an entity's value count too. A tag ends at its first ">" outside quotes; each "=" outside
// quotes counts as an attribute.
std::optional<std::size_t> crowdedStartTag(std::string_view text, qint64 most)
{
    const auto skipPast = [&text](std::size_t from, std::string_view end) {
        const std::size_t found = text.find(end, from);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view markup = text.substr(at);
        if (markup.starts_with("<!--")) {
            at = skipPast(at + 4, "-->");
            continue;
        }
        if (markup.starts_with("<![CDATA[")) {
            at = skipPast(at + 9, "]]>");
            continue;
        }
        if (markup.starts_with("<?")) {
            at = skipPast(at + 2, "?>");
            continue;
        }
        const std::size_t tag = at++;
        if (at == text.size() || !isNameStartByte(text[at]))
            continue;
        qint64 attributes = 0;
        for (; at < text.size() && text[at] != '>' && text[at] != '<'; ++at) {
            const char c = text[at];
            if (c == '"' || c == '\'') {
                at = text.find(c, at + 1);
                if (at == std::string_view::npos)
                    return std::nullopt; // the reader reports the open quote
            } else if (c == '=' && ++attributes > most) {
                return tag;
            }
        }
    }
    return std::nullopt;
}

// The error for the document's bytes when a start tag in them has too many attributes. Bytes in
// UTF-16 or UTF-32, which the reader recognises by their first bytes, are counted in UTF-8.
std::optional<XMLParseError> crowdedStartTagError(QByteArrayView bytes, qint64 most)
{
    std::optional<QStringDecoder::Encoding> wide;
    const auto startsWith = [&bytes](std::string_view start) { return bytes.startsWith(QByteArrayView(start.data(), qsizetype(start.size()))); };
    using namespace std::string_view_literals;
    if (startsWith("\x00\x00\xFE\xFF"sv) || startsWith("\x00\x00\x00<"sv))
        wide = QStringDecoder::Utf32BE;
    else if (startsWith("\xFF\xFE\x00\x00"sv) || startsWith("<\x00\x00\x00"sv))
        wide = QStringDecoder::Utf32LE;
    else if (startsWith("\xFE\xFF"sv) || startsWith("\x00<"sv))
        wide = QStringDecoder::Utf16BE;
    else if (startsWith("\xFF\xFE"sv) || startsWith("<\x00"sv))
        wide = QStringDecoder::Utf16LE;
    QByteArray utf8;
    if (wide) {
        QStringDecoder decoder(*wide);
        utf8 = QString(decoder(bytes)).toUtf8();
        bytes = utf8;
    }
    const std::string_view text(bytes.data(), std::size_t(bytes.size()));
    const std::optional<std::size_t> tag = crowdedStartTag(text, most);
    if (!tag)
        return std::nullopt;
    const std::string_view before = text.substr(0, *tag);
    const std::size_t lineStart = before.rfind('\n');
    return XMLParseError{tooManyAttributesMessage(most), int(std::count(before.begin(), before.end(), '\n')) + 1,
                         int(lineStart == std::string_view::npos ? *tag + 1 : *tag - lineStart),
                         XMLParseError::Kind::overBudget, qint64(*tag)};
}

std::string_view view(const xmlChar* text) { return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view(); }

std::string_view view(const xmlChar* text, int length)
{
    return std::string_view(reinterpret_cast<const char*>(text), std::size_t(length));
}

// Hashes names for tables keyed by std::string that are looked up with views.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// The entities of one kind a document declares, general or parameter entities, each with the
// entities of that kind its value refers to, so that a reference is checked against the reader's
// bounds before it is expanded, and a reference loop, a fault of the document, is told from those
// bounds: the reader reports both as the same error. Only what a reference reaches counts: an
// entity never referenced is never read.
class EntityReferences {
public:
    // `marker` begins a reference of the kind: '&' or '%'.
    explicit EntityReferences(char marker) : marker_(marker) {}

    // What a reference to an entity reads: the entities nested in it, itself included, the bytes
    // of its value (markup and references included) with those of the entities each reference
    // reaches, and whether it reaches an entity that refers to itself (the depth and the bytes then
    // count nothing). A "&name;" in a comment, CDATA section or processing instruction of the
    // value is read as text, not expanded: counted as a reference, it costs no less than that.
    struct Reach {
        int depth = 0;
        qint64 bytes = 0;
        bool loop = false;
    };

    // The first declaration of a name is the one that counts.
    void declare(std::string_view name, std::string_view value)
    {
        const auto [entity, added] = entities_.try_emplace(std::string(name));
        if (!added)
            return;
        // A name declared after a reference was checked may complete what that check found.
        if (learnt_) {
            ++generation_;
            learnt_ = false;
        }
        // Character references are resolved in the value; "&name;" (or "%name;") is what remains a
        // reference.
        for (std::size_t at = value.find(marker_); at != std::string_view::npos; at = value.find(marker_, at + 1)) {
            const std::size_t end = value.find(';', at + 1);
            if (end == std::string_view::npos)
                break;
            if (end > at + 1 && value[at + 1] != '#')
                entity->second.references.emplace_back(value.substr(at + 1, end - at - 1));
        }
        entity->second.ownBytes = qint64(value.size());
    }

    // What a reference to the name reads; nothing for a name not declared. Each entity is walked
    // once while no declaration follows, so the checks of all references together cost as much
    // as the declarations.
    Reach reach(std::string_view name)
    {
        const auto found = entities_.find(name);
        if (found == entities_.end())
            return {};
        learnt_ = true;
        struct Step {
            Entity* entity;
            std::size_t next = 0;
            Reach sum{};
        };
        std::vector<Step> path;
        const auto enter = [&](Entity& entity) {
            entity.onPath = true;
            path.push_back({&entity, 0, {0, entity.ownBytes, false}});
        };
        if (!known(found->second))
            enter(found->second);
        while (!path.empty()) {
            Step& step = path.back();
            Entity& entity = *step.entity;
            if (step.next == entity.references.size()) {
                entity.reach = {step.sum.depth + 1, step.sum.bytes, step.sum.loop};
                entity.generation = generation_;
                entity.onPath = false;
                const Reach finished = entity.reach;
                path.pop_back();
                if (!path.empty())
                    add(path.back().sum, finished);
                continue;
            }
            const auto reference = entities_.find(entity.references[step.next++]);
            if (reference == entities_.end())
                continue;
            Entity& next = reference->second;
            if (next.onPath)
                step.sum.loop = true;
            else if (known(next))
                add(step.sum, next.reach);
            else
                enter(next);
        }
        return found->second.reach;
    }

private:
    struct Entity {
        std::vector<std::string> references;
        qint64 ownBytes = 0;
        Reach reach;
        quint64 generation = 0; // of reach; 0 before it is known
        bool onPath = false;
    };

    bool known(const Entity& entity) const { return entity.generation == generation_; }

    static void add(Reach& sum, const Reach& part)
    {
        constexpr qint64 kMostBytes = LLONG_MAX / 2;
        sum.depth = std::max(sum.depth, part.depth);
        sum.bytes = std::min(kMostBytes, sum.bytes + part.bytes);
        sum.loop = sum.loop || part.loop;
    }

    const char marker_;
    std::unordered_map<std::string, Entity, NameHash, std::equal_to<>> entities_;
    quint64 generation_ = 1;
    bool learnt_ = false;
};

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

// How many of the document's bytes the reader has read, the document itself and not the text of an
// entity being expanded (in the UTF-8 it reads them as).
qint64 bytesRead(const xmlParserCtxt& reader)
{
    if (reader.inputNr < 1 || !reader.inputTab[0])
        return 0;
    const xmlParserInput& document = *reader.inputTab[0];
    return qint64(document.consumed) + qint64(document.cur - document.base);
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
    Reading(SaxHandler& saxHandler, xmlParserCtxtPtr parserContext, qint64 inputSize, qint64 checkingBudget)
        : handler(saxHandler), context(parserContext),
          mostAttributes(mostAttributesWithin(std::min(checkingBudget, kAttributeCheckingBudget))),
          textBudget(std::max(kMinimumTextBudget, inputSize > LLONG_MAX / kTextGrowthLimit
                                                      ? LLONG_MAX
                                                      : inputSize * kTextGrowthLimit)),
          expandedLeft(textBudget), expansionsAllowed(std::max(kMinimumExpansions, inputSize / kBytesPerExpansion)),
          expansionsLeft(expansionsAllowed), checkingLeft(checkingBudget)
    {
    }

    static Reading& of(void* context) { return *static_cast<Reading*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

    // Counts decoded text against the budget, `declared` of its bytes values the document type
    // added; false (and the reading stopped) once it is spent.
    bool admit(std::size_t bytes, std::size_t declared = 0)
    {
        if (stopped)
            return false;
        textSeen += qint64(bytes);
        declaredSeen += qint64(declared);
        if (textSeen <= textBudget)
            return true;
        stopAtTextBudget(0);
        return false;
    }

    // Checks a reference to a general entity before the reader expands it, `at` the context it is
    // read in. One written in the document is charged what it expands to; one read in an entity's
    // text counts as one expansion (expand()), and is charged too in a parameter entity's text,
    // which nothing charged for it (a general entity's expansion was charged with the reference to
    // it). Then one whose text (markup included) would pass the text budget, or whose entities nest
    // past kEntityNestingBound, stops the reading, in that order. One that reaches an entity
    // referring to itself is left to the reader, which reports the loop. False once the reading is
    // stopped.
    bool admitReference(void* at, std::string_view name)
    {
        if (stopped)
            return false;
        // The reader looks each entity up once more as it declares it, to keep its raw value.
        if (isDeclaring(name, false))
            return true;
        const Site site = siteOf(at);
        const EntityReferences::Reach reach = entities.reach(name);
        if (site != Site::written && !expand(reach.bytes))
            return false;
        if (reach.loop) {
            loopReferenced = true;
            return true;
        }
        if (site != Site::inGeneralEntity && !chargeExpansion(reach.bytes))
            return false;
        // Past a fault of the document nothing is reported but faults.
        if (error)
            return true;
        if (reach.bytes > textBudget - textSeen) {
            stopAtTextBudget(reach.bytes);
            return false;
        }
        if (reach.depth <= kEntityNestingBound)
            return true;
        stopAt(XMLParseError::Kind::tooDeep, QStringLiteral("Entity references nest more than %1 deep").arg(kEntityNestingBound));
        return false;
    }

    // Checks a reference to a parameter entity, which the reader expands in the document type only,
    // as admitReference() does: written in the document it is charged the entity's text with the
    // parameter entities that text refers to; read in an entity's text it counts as one expansion.
    // One that reaches an entity referring to itself is left to the reader, which reports the loop.
    bool admitParameterReference(void* at, std::string_view name)
    {
        if (stopped)
            return false;
        if (isDeclaring(name, true))
            return true;
        const bool written = siteOf(at) == Site::written;
        const EntityReferences::Reach reach = parameterEntities.reach(name);
        if (!written && !expand(reach.bytes))
            return false;
        if (reach.loop) {
            loopReferenced = true;
            return true;
        }
        return !written || chargeExpansion(reach.bytes);
    }

    // Notes the internal entity being declared, which the reader looks up once more as it declares
    // it.
    void declaring(std::string_view name, bool parameter)
    {
        declaringName = name;
        declaringParameter = parameter;
    }

    // Counts an element's share of the checking work: the reader compares its attributes (declared
    // defaults and namespace declarations included) pairwise, each default it adds also with the
    // attributes before it, and looks each name's prefix, and each declaration, up among the
    // namespaces in scope. False (and the reading stopped) once the budget is spent. The
    // namespaces it declares are in scope until it ends.
    bool enterElement(int namespaceCount, int attributeCount, int defaulted)
    {
        namespacesDeclared.push_back(namespaceCount);
        const qint64 names = qint64(namespaceCount) + attributeCount;
        const bool within =
            spend(names * (names - 1) / 2 + qint64(defaulted) * names + (names + 1) * namespacesInScope);
        namespacesInScope += namespaceCount;
        return within;
    }

    void leaveElement()
    {
        if (namespacesDeclared.empty())
            return;
        namespacesInScope -= namespacesDeclared.back();
        namespacesDeclared.pop_back();
    }

    // Counts an attribute declared for the element type, with a default or without; false (and the
    // reading stopped) once the type has more than a start tag may have, as the reader adds their
    // defaults to each of its tags, or the document passes its declarations or element types with
    // defaults.
    bool declareAttribute(std::string_view element, bool withDefault)
    {
        if (stopped)
            return false;
        DeclaredAttributes& declared = declaredAttributes[std::string(element)];
        if (++declared.count > mostAttributes) {
            stopAt(XMLParseError::Kind::overBudget, tooManyAttributesMessage(mostAttributes));
            return false;
        }
        if (++attributeDeclarations > kMostAttributeDeclarations) {
            stopAt(XMLParseError::Kind::overBudget,
                   QStringLiteral("The document type declares more than %1 attributes").arg(kMostAttributeDeclarations));
            return false;
        }
        if (withDefault && !std::exchange(declared.withDefault, true)
            && ++elementTypesWithDefaults > kMostElementTypesWithDefaults) {
            stopAt(XMLParseError::Kind::overBudget,
                   QStringLiteral("The document type declares attribute defaults for more than %1 element types")
                       .arg(kMostElementTypesWithDefaults));
            return false;
        }
        return true;
    }

    // Notes a default declared for `attribute` of the element type, if it is a namespace declaration
    // ("xmlns" or "xmlns:prefix"); the first one declared is the one the reader adds.
    void declareNamespaceDefault(std::string_view element, std::string_view attribute, std::string_view value)
    {
        std::string_view prefix;
        if (attribute.size() > 6 && attribute.starts_with("xmlns:"))
            prefix = attribute.substr(6);
        else if (attribute != "xmlns")
            return;
        namespaceDefaults[std::string(element)].try_emplace(std::string(prefix), value);
    }

    // Of the `count` namespace declarations (prefix and value pairs) an element of the type has, the
    // bytes of those the document type added. The reader gives those among the ones the tag wrote, not
    // as defaulted attributes: one counts as added where the type declares a default for its prefix
    // and its value is that default. (The tag may have written it with that value, which is the text
    // the type would have added.)
    std::size_t addedNamespaceBytes(std::string_view element, int count, const xmlChar** namespaces) const
    {
        const auto type = namespaceDefaults.find(element);
        if (type == namespaceDefaults.end())
            return 0;
        std::size_t bytes = 0;
        for (int i = 0; i < count; ++i) {
            const std::string_view value = view(namespaces[2 * i + 1]);
            const auto declared = type->second.find(view(namespaces[2 * i]));
            if (declared != type->second.end() && declared->second == value)
                bytes += value.size();
        }
        return bytes;
    }

    // Takes an error the reader raised that is a fault of the document (the last one is the one
    // reported); once there are too many, the reading stops.
    void recordFault(XMLParseError fault)
    {
        noteFirstError();
        error = std::move(fault);
        if (++faults >= kMostErrors) {
            stopped = true;
            xmlStopParser(context);
        }
    }

    // Whether an internal entity's value, which the reader reads at every reference, holds no start
    // tag with more attributes than a start tag may have; false (and the reading stopped) if it does.
    bool admitEntityValue(std::string_view value)
    {
        if (stopped)
            return false;
        if (!crowdedStartTag(value, mostAttributes))
            return true;
        stopAt(XMLParseError::Kind::overBudget, tooManyAttributesMessage(mostAttributes));
        return false;
    }

    // Stops the reading at one of its bounds, with the error that says so, at the reader's place.
    // Past a fault of the document the fault stays the error: a bound counts when the document
    // read well up to it.
    void stopAt(XMLParseError::Kind kind, const QString& message)
    {
        if (error) {
            stopped = true;
            xmlStopParser(context);
            return;
        }
        XMLParseError bound{message, xmlSAX2GetLineNumber(context), xmlSAX2GetColumnNumber(context), kind};
        if (kind == XMLParseError::Kind::tooManyExpansions)
            bound.expansionsAllowed = expansionsAllowed;
        stopAt(std::move(bound));
    }

    void stopAt(XMLParseError bound)
    {
        noteFirstError();
        stopped = true;
        error = std::move(bound);
        xmlStopParser(context);
    }

    SaxHandler& handler;
    xmlParserCtxtPtr context;
    std::optional<XMLParseError> error;
    bool stopped = false;
    // Scratch space of the start-tag callback, kept between elements.
    std::string elementName;
    std::vector<std::string> attributeNames;
    std::vector<SaxAttribute> attributes;
    // How many namespaces each open element declared, and all of them together.
    std::vector<int> namespacesDeclared;
    qint64 namespacesInScope = 0;
    struct DeclaredAttributes {
        qint64 count = 0;
        bool withDefault = false;
    };
    std::unordered_map<std::string, DeclaredAttributes> declaredAttributes; // per element type
    qint64 attributeDeclarations = 0;
    qint64 elementTypesWithDefaults = 0;
    int faults = 0;
    const qint64 mostAttributes;
    EntityReferences entities{'&'};
    EntityReferences parameterEntities{'%'};
    // Whether a reference reached an entity that refers to itself: the reader's next report of an
    // entity loop is that fault, not one of its bounds.
    bool loopReferenced = false;
    // The defaults the document type declares for namespace declarations, by element type and then
    // by the prefix declared ("" for the default namespace).
    std::unordered_map<std::string, std::unordered_map<std::string, std::string, NameHash, std::equal_to<>>, NameHash,
                       std::equal_to<>>
        namespaceDefaults;
    // How far the reader had read when it raised its first error; -1 before.
    qint64 firstErrorAt = -1;

private:
    // Where a reference the reader looks up stands: written in the document itself, in the text
    // of a parameter entity (read anew, markup and all, at each reference to it), or in a general
    // entity's text, or an entity value, being expanded.
    enum class Site { written, inParameterEntity, inGeneralEntity };

    // The reader reads a general entity's content with a context of its own, and the references
    // in an attribute value's, or an entity value's, expansion with the document's context one
    // level deeper; a parameter entity's text is a further input of the document's context.
    Site siteOf(void* at) const
    {
        const auto* reader = static_cast<const xmlParserCtxt*>(at);
        if (reader != context || reader->depth > 0)
            return Site::inGeneralEntity;
        return reader->inputNr > 1 ? Site::inParameterEntity : Site::written;
    }

    void noteFirstError()
    {
        if (firstErrorAt < 0)
            firstErrorAt = bytesRead(*context);
    }

    bool isDeclaring(std::string_view name, bool parameter)
    {
        if (declaringName.empty() || declaringParameter != parameter || name != declaringName)
            return false;
        declaringName.clear();
        return true;
    }

    // Counts one more expansion of a reference read in an entity's text, to an entity whose value
    // comes to `bytes` with what its references add; past the count, charges one that adds text
    // kExpansionCharge. False (and the reading stopped) once the document has had as many as it
    // may.
    bool expand(qint64 bytes)
    {
        if (stopped)
            return false;
        if (expansionsLeft > 0) {
            --expansionsLeft;
            return true;
        }
        if (bytes > 0 && kExpansionCharge <= expandedLeft) {
            expandedLeft -= kExpansionCharge;
            chargedPastCount += kExpansionCharge;
            return true;
        }
        stopAtExpansionCount();
        return false;
    }

    // Charges what a reference expands to; false (and the reading stopped) once the references
    // would have expanded to more than the document may, or would but for what the expansions
    // past the count were charged.
    bool chargeExpansion(qint64 bytes)
    {
        if (stopped)
            return false;
        if (bytes <= expandedLeft) {
            expandedLeft -= bytes;
            return true;
        }
        if (bytes - expandedLeft <= chargedPastCount) {
            stopAtExpansionCount();
            return false;
        }
        stopAtExpansionBound();
        return false;
    }

    void stopAtExpansionBound()
    {
        stopAt(XMLParseError::Kind::overExpanded,
               QStringLiteral("Entity references expand the document to more than %1 times its size and %2 MB")
                   .arg(kTextGrowthLimit)
                   .arg(kMinimumTextBudget >> 20));
    }

    void stopAtExpansionCount()
    {
        stopAt(XMLParseError::Kind::tooManyExpansions,
               QStringLiteral("Entity references inside entities are expanded more than %1 times").arg(expansionsAllowed));
    }

    // Stops the reading at the bound on decoded text, which the text seen passed, or `coming` more
    // bytes would pass. Without its entity references and the attribute values its document type
    // adds, a document decodes to no more than its size, at most a 16th of the bound: the
    // references took it past the bound unless those values make up most of its text.
    void stopAtTextBudget(qint64 coming)
    {
        if (textSeen + coming - declaredSeen > declaredSeen) {
            stopAtExpansionBound();
            return;
        }
        stopAt(XMLParseError::Kind::overBudget,
               QStringLiteral("Decoded text exceeds %1 times the document's size").arg(kTextGrowthLimit));
    }

    bool spend(qint64 work)
    {
        if (stopped)
            return false;
        checkingLeft -= work;
        if (checkingLeft >= 0)
            return true;
        stopAt(XMLParseError::Kind::overBudget, QStringLiteral("Checking the attributes and namespaces would take too long"));
        return false;
    }

    // The internal entity being declared, which the reader looks up once more.
    std::string declaringName;
    bool declaringParameter = false;
    qint64 textBudget;
    qint64 textSeen = 0;
    // Of textSeen, the attribute values the document type added.
    qint64 declaredSeen = 0;
    qint64 expandedLeft;
    const qint64 expansionsAllowed;
    qint64 expansionsLeft;
    // What the expansions past the count were charged of expandedLeft.
    qint64 chargedPastCount = 0;
    qint64 checkingLeft;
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
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                    const xmlChar** attributes)
{
    Reading& reading = Reading::of(context);
    if (!reading.enterElement(namespaceCount, attributeCount, defaulted))
        return;
    qualifiedName(reading.elementName, prefix, localName);
    std::size_t valueBytes = 0;
    for (int i = 0; i < namespaceCount; ++i)
        valueBytes += view(namespaces[2 * i + 1]).size();
    // The values the document type added: the defaulted attributes, which come last, and the
    // namespace declarations it added.
    std::size_t declaredBytes = reading.addedNamespaceBytes(reading.elementName, namespaceCount, namespaces);
    for (int i = 0; i < attributeCount; ++i) {
        const auto bytes = std::size_t(attributes[5 * i + 4] - attributes[5 * i + 3]);
        valueBytes += bytes;
        if (i >= attributeCount - defaulted)
            declaredBytes += bytes;
    }
    if (!reading.admit(valueBytes, declaredBytes))
        return;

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
    reading.leaveElement();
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

// An internal entity's value arrives here with its character references resolved.
void onEntityDeclaration(void* context, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                         xmlChar* content)
{
    Reading& reading = Reading::of(context);
    if (!reading.admitEntityValue(content ? view(content) : std::string_view()))
        return;
    if (type == XML_INTERNAL_GENERAL_ENTITY) {
        reading.entities.declare(view(name), view(content));
        reading.declaring(view(name), false);
    } else if (type == XML_INTERNAL_PARAMETER_ENTITY) {
        reading.parameterEntities.declare(view(name), view(content));
        reading.declaring(view(name), true);
    }
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

void onAttributeDeclaration(void* context, const xmlChar* element, const xmlChar* name, int type, int def,
                            const xmlChar* defaultValue, xmlEnumerationPtr values)
{
    Reading& reading = Reading::of(context);
    const bool withDefault = defaultValue && def != XML_ATTRIBUTE_IMPLIED && def != XML_ATTRIBUTE_REQUIRED;
    if (!reading.declareAttribute(view(element), withDefault)) {
        xmlFreeEnumeration(values);
        return;
    }
    if (withDefault)
        reading.declareNamespaceDefault(view(element), view(name), view(defaultValue));
    xmlSAX2AttributeDecl(context, element, name, type, def, defaultValue, values);
}

// Every general entity the reader expands, in the content, in attribute values and in the values
// of other entities, is looked up here first. A reference refused is not expanded: the reader
// reading an entity's value (a context of its own) stops too, as it would look the name up again.
xmlEntityPtr onGetEntity(void* context, const xmlChar* name)
{
    Reading& reading = Reading::of(context);
    if (!reading.admitReference(context, view(name))) {
        if (context != reading.context)
            xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        return nullptr;
    }
    return xmlSAX2GetEntity(context, name);
}

xmlEntityPtr onGetParameterEntity(void* context, const xmlChar* name)
{
    if (!Reading::of(context).admitParameterReference(context, view(name)))
        return nullptr;
    return xmlSAX2GetParameterEntity(context, name);
}

// How an error the reader raised counts. Most of its bounds have no error code of their own (as
// of libxml2 2.9), so the messages it raises for them tell them from the faults of a document.
XMLParseError::Kind kindOf(const xmlError& error, const xmlParserCtxt& context, bool loopReferenced)
{
    const std::string_view message = view(reinterpret_cast<const xmlChar*>(error.message));
    if ((error.code == XML_ERR_INTERNAL_ERROR && context.nameNr > int(xmlParserMaxDepth))
        || message.starts_with("xmlParseElementChildrenContentDecl : depth"))
        return XMLParseError::Kind::tooDeep;
    // A loop, or the reader's amplification limits: references nesting past its depth are not
    // let through to it.
    if (error.code == XML_ERR_ENTITY_LOOP)
        return loopReferenced ? XMLParseError::Kind::malformed : XMLParseError::Kind::overAmplified;
    static constexpr std::string_view kLengthBounds[] = {
        "AttValue length too long", "CData section too big", "Comment too big", "entity value too long",
        "Huge input lookup",        "Name too long",
    };
    for (const std::string_view bound : kLengthBounds) {
        if (message.find(bound) != std::string_view::npos)
            return XMLParseError::Kind::overBudget;
    }
    if (error.code == XML_ERR_PI_NOT_FINISHED && message.find(" too big found") != std::string_view::npos)
        return XMLParseError::Kind::overBudget;
    return XMLParseError::Kind::malformed;
}

void onError(void* context, xmlErrorPtr error)
{
    if (!error || error->level < XML_ERR_ERROR)
        return;
    Reading& reading = Reading::of(context);
    // The reason the reading was stopped stays the reported one.
    if (reading.stopped)
        return;
    XMLParseError reported{QString::fromUtf8(error->message).trimmed(), error->line, error->int2};
    // A bound counts when the document read well up to it.
    if (!reading.error) {
        reported.kind = kindOf(*error, *static_cast<xmlParserCtxtPtr>(context), reading.loopReferenced);
        if (reported.kind == XMLParseError::Kind::overAmplified)
            reported.message = QStringLiteral("Entity references expand past the reader's amplification limits");
    }
    if (reported.kind != XMLParseError::Kind::malformed)
        reading.stopAt(std::move(reported));
    else
        reading.recordFault(std::move(reported));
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

qint64 checkingBudgetFor(qint64 documentBytes)
{
    return documentBytes > LLONG_MAX / kCheckingWorkPerByte
               ? LLONG_MAX
               : std::max(kAttributeCheckingBudget, documentBytes * kCheckingWorkPerByte);
}

std::optional<XMLParseError> readXML(QByteArrayView bytes, SaxHandler& handler, const ReadOptions& options,
                                     OtherMarkup otherMarkup, std::optional<qint64> givenBudget)
{
    prepareLibrary();
    // The reader's own message for these.
    if (bytes.isEmpty())
        return XMLParseError{QStringLiteral("Document is empty"), 1, 1};
    const qint64 checkingBudget = givenBudget.value_or(checkingBudgetFor(bytes.size()));
    if (std::optional<XMLParseError> crowded =
            crowdedStartTagError(bytes, mostAttributesWithin(std::min(checkingBudget, kAttributeCheckingBudget)))) {
        qCDebug(lcFormats).noquote() << QStringLiteral("XML: %1:%2: %3").arg(crowded->line).arg(crowded->column).arg(crowded->message);
        return crowded;
    }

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
    sax->getEntity = onGetEntity;
    sax->getParameterEntity = onGetParameterEntity;
    sax->serror = onError;
    sax->entityDecl = onEntityDeclaration;
    sax->attributeDecl = onAttributeDeclaration;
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
    Reading reading(handler, context.get(), bytes.size(), checkingBudget);
    context->_private = &reading;
    // Internal entities are expanded; nothing outside the bytes is read. The depth and
    // amplification limits stay on (no huge-document option).
    int parseOptions = XML_PARSE_NOENT | XML_PARSE_NONET;
    if (options.ignoreDeclaredEncoding)
        parseOptions |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(context.get(), parseOptions);
    xmlParseDocument(context.get());

    if (reading.error) {
        reading.error->firstErrorAt = std::max<qint64>(0, reading.firstErrorAt);
        qCDebug(lcFormats).noquote() << QStringLiteral("XML: %1:%2: %3")
                                            .arg(reading.error->line)
                                            .arg(reading.error->column)
                                            .arg(reading.error->message);
    }
    return reading.error;
}

} // namespace quillery::xml
