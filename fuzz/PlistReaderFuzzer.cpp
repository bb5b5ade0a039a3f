// The fast property-list reader against the library's reading of the same bytes: whatever the fast
// reader takes, the library must take too and read to the same values (the same bits for numbers).
// Documents it leaves to the library (binary ones among them, whose shape is measured and whose
// texts are restored beside the library's reading) must be read or refused without a crash.
// Reading with the list under "L" streamed must hand over the elements that the whole reading
// holds there. The fast reader must never crash or recurse on its way to saying "not mine".

#include "FuzzSupport.h"

#include "platform/PlistSettingsSuite.h"
#include "platform/XmlPlistReader.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

namespace {

// Equality that tells -0 from 0 and takes any NaN for any other.
bool sameValue(const Value& a, const Value& b)
{
    if (a.storage().index() != b.storage().index())
        return false;
    if (const double* x = std::get_if<double>(&a.storage())) {
        const double y = *std::get_if<double>(&b.storage());
        return (std::isnan(*x) && std::isnan(y)) || std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(y);
    }
    if (const ValueList* list = a.asList()) {
        const ValueList& other = *b.asList();
        if (list->size() != other.size())
            return false;
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!sameValue((*list)[i], other[i]))
                return false;
        }
        return true;
    }
    if (const Dictionary* dictionary = a.asDictionary()) {
        const Dictionary& other = *b.asDictionary();
        if (dictionary->size() != other.size())
            return false;
        for (auto it = dictionary->begin(), jt = other.begin(); it != dictionary->end(); ++it, ++jt) {
            if (it->first != jt->first || !sameValue(it->second, jt->second))
                return false;
        }
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const QByteArrayView document(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const std::optional<Value> fast = XmlPlistReader().read(document);
    if (!fast) {
        (void)plistValueThroughLibrary(document);
        return 0;
    }
    const std::optional<Value> library = plistValueThroughLibrary(document);
    if (!library)
        fuzz::fail("the library refuses a document the fast reader takes", fuzz::hex(document));
    if (!sameValue(*fast, *library))
        fuzz::fail("the fast reader and the library read a document differently", fuzz::hex(document));

    const Dictionary* root = fast->asDictionary();
    if (!root)
        return 0;
    const QString listKey = QStringLiteral("L");
    ValueList handed;
    XmlPlistReader streaming;
    streaming.streamRootArray(listKey, [&](Value&& entry) { handed.push_back(std::move(entry)); });
    std::optional<Dictionary> rest = streaming.readDictionary(document);
    if (!rest)
        fuzz::fail("streaming a list changes whether a document reads", fuzz::hex(document));
    const auto list = root->find(listKey);
    if (list != root->end() && list->second.isList()) {
        if (!sameValue(Value(std::move(handed)), list->second))
            fuzz::fail("the streamed elements differ from the list", fuzz::hex(document));
        (*rest)[listKey] = list->second;
    } else if (!handed.empty()) {
        fuzz::fail("elements of no list were streamed", fuzz::hex(document));
    }
    if (!sameValue(Value(std::move(*rest)), *fast))
        fuzz::fail("streaming a list changes the other values", fuzz::hex(document));
    return 0;
}
