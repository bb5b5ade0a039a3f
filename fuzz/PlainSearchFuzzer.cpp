// Plain search on arbitrary text: the fast path, which keys runs of plain characters from a table,
// finds exactly what the full canonical, cluster-aware comparison finds, and replacing in the
// text's own storage gives what building the result beside it gives.
//
// The first byte chooses the case sensitivity, whether the text is made of raw UTF-16 units (lone
// surrogates included) or of pieces that combine in awkward ways, and whether it is repeated across
// the place where a long text is cut for keying. The needle is cut from the text or drawn apart.

#include "FuzzSupport.h"

#include "text/PlainSearch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

namespace {

// Letters and the marks, joiners, jamo, singletons and case-folding pairs around which the fast
// path hands over to the cluster walk.
const char16_t* const kPieces[] = {
    u"a", u"e", u"s", u"S", u"k", u"K", u"i", u"I", u" ", u"\n", u"\r", u"\t",
    u"\u00E9", u"\u00C9", u"\u00EF", u"\u0301", u"\u0323", u"\u0308", u"\u0307",
    u"\u00DF", u"\u1E9E", u"\uFB01", u"\u03C3", u"\u03C2", u"\u03A3", u"\u0390", u"\u1F82", u"\u0149",
    u"\u212A", u"\u212B", u"\u2126", u"\u00C5", u"\u037E", u"\u00B5", u"\u0130", u"\u0131",
    u"\uD55C", u"\uD558", u"\u1112", u"\u1161", u"\u11AB",
    u"\U0001F600", u"\U0001F44D", u"\U0001F3FD", u"\u200D", u"\u200C", u"\uFE0F", u"\u20E3", u"\u00A9",
    u"\U0001F1EB", u"\u0600", u"\u0903", u"\u0915", u"\u094D", u"\u0F73", u"\uF900", u"\u4E00",
    u"\xD800", u"\xDC00",
};

QString piecesText(FuzzedDataProvider& data, std::size_t count)
{
    QString text;
    for (std::size_t i = 0; i < count && data.remaining_bytes() > 0; ++i)
        text += QString::fromUtf16(kPieces[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)]);
    return text;
}

struct Found {
    std::vector<std::pair<qsizetype, qsizetype>> matches;
    bool prefix = false;
    QString replaced;

    bool operator==(const Found&) const = default;
};

Found searchAll(PlainSearch& search, const QString& text, const QString& replacement)
{
    Found found;
    search.forEachMatch(text, [&](PlainSearch::Match match) {
        found.matches.emplace_back(match.start, match.end);
        return true;
    });
    found.prefix = search.isPrefixOf(text);
    found.replaced = search.replaceAll(text, replacement);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const std::uint8_t flags = data.ConsumeIntegral<std::uint8_t>();
    const Qt::CaseSensitivity cs = (flags & 1) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool rawUnits = flags & 2;
    const bool longText = (flags & 12) == 12;
    const bool needleFromText = flags & 16;

    QString needle;
    QString text;
    if (rawUnits) {
        const std::vector<std::uint8_t> needleBytes = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange(0, 16));
        needle = fuzz::utf16Units(needleBytes.data(), needleBytes.size());
        const std::vector<std::uint8_t> rest = data.ConsumeRemainingBytes<std::uint8_t>();
        text = fuzz::utf16Units(rest.data(), rest.size());
    } else {
        needle = piecesText(data, data.ConsumeIntegralInRange(0, 4));
        text = piecesText(data, data.remaining_bytes());
    }
    if (needleFromText && !text.isEmpty()) {
        const qsizetype start = qsizetype(flags >> 5) * text.size() / 8;
        needle = text.sliced(start, std::min<qsizetype>(text.size() - start, 1 + needle.size()));
    }
    if (longText && !text.isEmpty()) {
        // Across the first place where a long text is cut for keying, padded with plain letters
        // that keep the full comparison quick.
        const qsizetype before = (qsizetype(1) << 16) - 1 - qsizetype(flags >> 5) * 8;
        text = QString(before, u'x') + text + QStringLiteral("xx") + text;
    }
    const QString replacement = QString(qsizetype(size % 3), u'#');

    PlainSearch fast(needle, cs, PlainSearch::Comparison::fastWhereEquivalent);
    PlainSearch full(needle, cs, PlainSearch::Comparison::fullOnly);
    const Found expected = searchAll(full, text, replacement);
    if (searchAll(fast, text, replacement) != expected)
        fuzz::fail("the fast path finds other occurrences than the full comparison",
                   QStringLiteral("needle %1 / text %2").arg(fuzz::hex(QByteArrayView(reinterpret_cast<const char*>(needle.utf16()), needle.size() * 2)),
                                                            fuzz::hex(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), std::min<qsizetype>(text.size(), 200) * 2))));
    QString alone(text.constData(), text.size());
    const bool replaced = fast.replaceAllInPlace(alone, replacement);
    if (replaced != !expected.matches.empty() || alone != expected.replaced)
        fuzz::fail("replacing in place differs from replacing beside the text");
    return 0;
}
