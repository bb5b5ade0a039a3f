#include "text/detectors/LinkDetector.h"

#include "text/CharacterSets.h"
#include "text/detectors/Scalars.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace quillery::detectors {

namespace {

// Top-level domains that make a bare host ("example.com") a link: the common generic ones and the
// country codes. Country codes that are far more often file extensions or abbreviations in text
// ("setup.py", "notes.md", "run.sh", "5.pm") are left out. Hosts after "www." or a scheme need no
// listed domain. Sorted, for binary search.
constexpr std::string_view kBareHostTopLevelDomains[] = {
    "ac", "academy", "ad", "ae", "aero", "af", "ag", "agency", "ai", "al", "ao", "app", "aq", "ar",
    "art", "as", "asia", "at", "au", "aw", "ax", "az", "ba", "bb", "bd", "be", "bf", "bg", "bh",
    "bi", "biz", "bj", "blog", "bm", "bn", "bo", "br", "bs", "bt", "bw", "by", "bz", "ca", "cat",
    "cd", "center", "cf", "cg", "ch", "ci", "ck", "cl", "cloud", "club", "cm", "cn", "co", "com",
    "company", "coop", "cr", "cu", "cv", "cw", "cx", "cy", "cz", "de", "design", "dev", "digital",
    "dj", "dk", "dm", "do", "dz", "ec", "edu", "ee", "eg", "email", "er", "es", "et", "eu",
    "events", "expert", "fi", "fj", "fk", "fm", "fo", "fr", "fun", "ga", "gd", "ge", "gf", "gg",
    "gh", "gi", "gl", "global", "gm", "gn", "gov", "gp", "gq", "gr", "group", "gs", "gt", "gu",
    "guru", "gw", "gy", "hk", "hm", "hn", "host", "hr", "ht", "hu", "id", "ie", "il", "im", "in",
    "inc", "info", "int", "io", "iq", "ir", "is", "it", "je", "jm", "jo", "jobs", "jp", "ke", "kg",
    "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc", "li", "life", "link",
    "live", "lk", "llc", "lr", "ls", "lt", "ltd", "lu", "lv", "ly", "ma", "mc", "me", "media", "mg",
    "mh", "mil", "ml", "mm", "mn", "mo", "mobi", "mp", "mq", "mr", "ms", "mt", "mu", "museum", "mv",
    "mw", "mx", "my", "mz", "na", "name", "nc", "ne", "net", "network", "news", "nf", "ng", "ni",
    "nl", "no", "np", "nr", "nu", "nz", "om", "one", "online", "org", "pa", "page", "pe", "pf",
    "pg", "ph", "pk", "pl", "pn", "post", "pr", "pro", "pt", "pw", "qa", "re", "ro", "ru", "rw",
    "sa", "sb", "sc", "sd", "se", "services", "sg", "shop", "si", "site", "sk", "sl", "sm", "sn",
    "social", "solutions", "space", "sr", "ss", "st", "store", "studio", "su", "sv", "sx", "sy",
    "systems", "sz", "tc", "td", "team", "tech", "tel", "tf", "tg", "th", "tj", "tk", "tl", "tm",
    "tn", "to", "today", "top", "tr", "travel", "tt", "tv", "tw", "tz", "ua", "ug", "uk", "us",
    "uy", "uz", "va", "vc", "ve", "vg", "vi", "vip", "vn", "vu", "website", "wf", "wiki", "works",
    "world", "ws", "xyz", "ye", "yt", "za", "zm", "zone", "zw",
};
static_assert(std::is_sorted(std::begin(kBareHostTopLevelDomains), std::end(kBareHostTopLevelDomains)));

bool isListedTopLevelDomain(QStringView label)
{
    // Only all-lower-case or all-upper-case domains: "done.It" after a missing blank is no host.
    bool anyLower = false;
    bool anyUpper = false;
    std::string lowered;
    for (const QChar unit : label) {
        const char16_t c = unit.unicode();
        if (!isAsciiLetter(c))
            return false;
        anyLower = anyLower || (c >= u'a');
        anyUpper = anyUpper || (c <= u'Z');
        lowered += char(asciiLower(c));
    }
    return !(anyLower && anyUpper) && std::binary_search(std::begin(kBareHostTopLevelDomains),
                                                          std::end(kBareHostTopLevelDomains), lowered);
}

// Characters that end every link: blanks, line breaks, controls, "<", ">", quotation marks (also
// typographic ones), "`", the ellipsis and CJK or full-width punctuation. Lone surrogates too.
bool isLinkStop(char32_t c)
{
    if (c < 0x80)
        return c <= 0x20 || c == 0x7F || c == u'<' || c == u'>' || c == u'"' || c == u'`';
    if (c <= 0x9F || c == 0x2026 || isRegexWhitespace(c))
        return true;
    const uint32_t category = U_GET_GC_MASK(UChar32(c));
    if (category & (U_GC_PI_MASK | U_GC_PF_MASK | U_GC_CS_MASK))
        return true;
    return c >= 0x3000 && (category & U_GC_P_MASK);
}

// The characters an e-mail address's local part holds besides letters and digits.
bool isLocalPartSymbol(char32_t c) { return c == u'.' || c == u'_' || c == u'%' || c == u'+' || c == u'-'; }

// Characters of an address's authority ("user:password@host:port") besides letters and digits.
bool isAuthoritySymbol(char32_t c)
{
    return c < 0x80 && std::u16string_view(u"-._~%!$&'()*+,;=:@[]").find(char16_t(c)) != std::u16string_view::npos;
}

bool isTrailingPunctuation(char16_t c) { return std::u16string_view(u".,;:!?'\"").find(c) != std::u16string_view::npos; }

class LinkScanner {
public:
    LinkScanner(QStringView text, const std::function<bool(const Detection&)>& visit) : text_(text), visit_(visit) {}

    void scan()
    {
        qsizetype i = 0;
        while (i < text_.size() && !stopped_) {
            const qsizetype next = tryAt(i);
            i = next > i ? next : i + scalarLength(text_, i);
        }
    }

private:
    // Tries the kinds of link that can start at i; returns where to go on (i itself when nothing
    // starts there).
    qsizetype tryAt(qsizetype i)
    {
        const char32_t before = scalarBefore(text_, i);
        if (isAlphanumeric(before))
            return i;
        const char32_t c = scalarAt(text_, i);
        if (isAsciiLetter(c)) {
            if (const qsizetype end = schemeLink(i); end > i)
                return record(i, end, DetectionKind::link);
            if (!isLocalPartSymbol(before) && before != u'@' && before != u'/' && before != u'\\' &&
                before != u':') {
                if (const qsizetype end = wwwLink(i); end > i)
                    return record(i, end, DetectionKind::link);
            }
        }
        if ((isAlphanumeric(c) || isLocalPartSymbol(c)) && !isLocalPartSymbol(before) && before != u'@' &&
            before != u'/' && before != u'\\')
            return addressOrHost(i, before);
        return i;
    }

    qsizetype record(qsizetype start, qsizetype end, DetectionKind kind)
    {
        stopped_ = !visit_({start, end - start, kind});
        return end;
    }

    // Where the stretch of characters that a link may hold, starting at i, ends.
    qsizetype stopAfter(qsizetype i) const
    {
        while (i < text_.size() && !isLinkStop(scalarAt(text_, i)))
            i += scalarLength(text_, i);
        return i;
    }

    // end without the trailing punctuation and unbalanced closing brackets of [start, end), but
    // never below minimumEnd.
    qsizetype trimmedEnd(qsizetype start, qsizetype end, qsizetype minimumEnd) const
    {
        static constexpr std::u16string_view openers = u"([{";
        static constexpr std::u16string_view closers = u")]}";
        qsizetype surplus[3] = {0, 0, 0}; // closing minus opening brackets of each pair
        for (qsizetype k = start; k < end; ++k) {
            const char16_t c = text_[k].unicode();
            if (const auto o = openers.find(c); o != std::u16string_view::npos)
                --surplus[o];
            else if (const auto cl = closers.find(c); cl != std::u16string_view::npos)
                ++surplus[cl];
        }
        while (end > minimumEnd) {
            const char16_t c = text_[end - 1].unicode();
            const auto cl = closers.find(c);
            if (isTrailingPunctuation(c)) {
                --end;
            } else if (cl != std::u16string_view::npos && surplus[cl] > 0) {
                --surplus[cl];
                --end;
            } else {
                break;
            }
        }
        return end;
    }

    // After a host ending at hostEnd: an optional port, then a path, query or fragment running to
    // the next stop character. Returns the end of the link that started at start.
    qsizetype withPortAndPath(qsizetype start, qsizetype hostEnd) const
    {
        qsizetype end = hostEnd;
        if (unitAt(text_, end) == u':' && isAsciiDigit(unitAt(text_, end + 1))) {
            ++end;
            while (isAsciiDigit(unitAt(text_, end)))
                ++end;
        }
        const char16_t c = unitAt(text_, end);
        if (c == u'/' || c == u'?' || c == u'#')
            return trimmedEnd(start, stopAfter(end), hostEnd);
        return end;
    }

    // "http://", "https://", "ftp://" or "mailto:" at i and what follows; i when none.
    qsizetype schemeLink(qsizetype i) const
    {
        for (const std::u16string_view scheme : {u"http://", u"https://", u"ftp://"}) {
            if (!startsWithIgnoringCase(text_, i, scheme))
                continue;
            const qsizetype authority = i + qsizetype(scheme.size());
            if (authority >= text_.size() ||
                !(isAlphanumeric(scalarAt(text_, authority)) || text_[authority] == u'['))
                return i;
            qsizetype end = authority;
            while (end < text_.size()) {
                const char32_t c = scalarAt(text_, end);
                if (isLinkStop(c) || !(isAlphanumeric(c) || isAuthoritySymbol(c)))
                    break;
                end += scalarLength(text_, end);
            }
            const char16_t next = unitAt(text_, end);
            if (next == u'/' || next == u'?' || next == u'#')
                end = stopAfter(end);
            end = trimmedEnd(i, end, authority);
            return end > authority ? end : i;
        }
        if (startsWithIgnoringCase(text_, i, u"mailto:")) {
            const qsizetype address = i + 7;
            const qsizetype end = trimmedEnd(i, stopAfter(address), address);
            return end > address ? end : i;
        }
        return i;
    }

    struct Host {
        qsizetype end = 0;
        int labels = 0;
        qsizetype lastLabelStart = 0;
    };

    // The dot-separated labels of letters, digits and hyphens starting at i. A dot belongs to the
    // host only when a label follows it.
    Host hostAt(qsizetype i) const
    {
        Host host{i, 0, i};
        qsizetype k = i;
        for (;;) {
            const qsizetype labelStart = k;
            while (k < text_.size()) {
                const char32_t c = scalarAt(text_, k);
                if (!isAlphanumeric(c) && c != u'-')
                    break;
                k += scalarLength(text_, k);
            }
            if (k == labelStart)
                return host;
            host = {k, host.labels + 1, labelStart};
            if (unitAt(text_, k) != u'.' || k + 1 >= text_.size() || !isAlphanumeric(scalarAt(text_, k + 1)))
                return host;
            ++k;
        }
    }

    // A host after "www." at i; i when none.
    qsizetype wwwLink(qsizetype i) const
    {
        if (!startsWithIgnoringCase(text_, i, u"www."))
            return i;
        const Host host = hostAt(i);
        if (host.labels < 2 || !endsHostCleanly(host.end))
            return i;
        return withPortAndPath(i, host.end);
    }

    // Whether what follows a host lets it stand alone: not "_" or "@", which make it part of an
    // identifier or an address.
    bool endsHostCleanly(qsizetype hostEnd) const
    {
        const char16_t c = unitAt(text_, hostEnd);
        return c != u'_' && c != u'@';
    }

    // An e-mail address or a bare host starting at i, whose preceding character is before.
    // Returns where to go on: past the finding, or past the run of address characters at i.
    qsizetype addressOrHost(qsizetype i, char32_t before)
    {
        qsizetype runEnd = i;
        while (runEnd < text_.size()) {
            const char32_t c = scalarAt(text_, runEnd);
            if (!isAlphanumeric(c) && !isLocalPartSymbol(c))
                break;
            runEnd += scalarLength(text_, runEnd);
        }
        if (unitAt(text_, runEnd) == u'@') {
            qsizetype localStart = i;
            while (localStart < runEnd && text_[localStart] == u'.')
                ++localStart;
            const Host domain = hostAt(runEnd + 1);
            if (localStart < runEnd && domain.labels >= 2 && isEmailTopLevelDomain(domain)) {
                record(localStart, domain.end, DetectionKind::emailAddress);
                return domain.end;
            }
            return runEnd + 1;
        }
        if (isAlphanumeric(scalarAt(text_, i)) && before != u'.' && before != u':') {
            const Host host = hostAt(i);
            if (host.labels >= 2 && endsHostCleanly(host.end) &&
                isListedTopLevelDomain(text_.sliced(host.lastLabelStart, host.end - host.lastLabelStart)))
                return record(i, withPortAndPath(i, host.end), DetectionKind::link);
        }
        return std::max(runEnd, i + 1);
    }

    bool isEmailTopLevelDomain(const Host& domain) const
    {
        if (domain.end - domain.lastLabelStart < 2)
            return false;
        for (qsizetype k = domain.lastLabelStart; k < domain.end; ++k) {
            if (!isAsciiLetter(text_[k].unicode()))
                return false;
        }
        return true;
    }

    QStringView text_;
    const std::function<bool(const Detection&)>& visit_;
    bool stopped_ = false;
};

} // namespace

std::vector<Detection> detectLinks(QStringView text)
{
    std::vector<Detection> found;
    forEachLink(text, [&](const Detection& link) {
        found.push_back(link);
        return true;
    });
    return found;
}

void forEachLink(QStringView text, const std::function<bool(const Detection&)>& visit)
{
    LinkScanner(text, visit).scan();
}

} // namespace quillery::detectors
