// The phone-number module: the scanner that runs the phone-number library's matcher, built apart
// so that the library (with its protobuf and abseil) loads only when numbers are looked for.

#include "text/detectors/PhoneNumberModule.h"

#include "base/LoadableModule.h"
#include "base/Utf8.h"
#include "text/CharacterSets.h"
#include "text/Lines.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillery::detectors {

namespace {

using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

// The matcher costs tens of microseconds per candidate and, on a long line, time proportional to
// the line for each candidate. So it is not given whole lines but windows around the stretches
// that could hold a valid number, which needs at least four digits: digits joined by at most
// kMaxGap characters that are not letters ("x" may mark an extension). A window adds room before
// the stretch for an opening bracket or "+" and for the character that must not be a letter, and
// room after it for an extension ("ext. 12"). Windows that overlap are merged, up to kMaxWindow
// units; a flood of numbers (or of digits) is cut into windows of that size. The matcher is shown
// kMargin more units on each side of a window, so that it sees a number across a cut whole, but a
// window keeps only the numbers that start inside it and do not touch the edge of what the
// matcher saw (unless that is the line's edge): each number is found once, never cut short.
constexpr int kMinDigits = 4;
constexpr int kMaxGap = 6;
constexpr qsizetype kRoomBefore = 16;
constexpr qsizetype kRoomAfter = 96;
constexpr qsizetype kMaxStretch = 256;
constexpr qsizetype kMaxWindow = 1024;
constexpr qsizetype kMargin = 96;
// No number hides in a longer run of digits: such a run ends the stretch before it and starts none.
constexpr int kMaxDigitRun = 24;

bool breaksStretch(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK) && c != u'x' && c != u'X'; }

class PhoneNumberScanner {
public:
    PhoneNumberScanner(QStringView text, std::string region, const std::function<bool(const Detection&)>& visit)
        : text_(text), region_(std::move(region)), util_(*PhoneNumberUtil::GetInstance()), visit_(visit)
    {
    }

    void scan()
    {
        forEachLine(text_, [this](QStringView line) {
            if (!stopped_)
                scanLine(line);
        });
    }

private:
    struct Window {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    void scanLine(QStringView line)
    {
        lineStart_ = line.data() - text_.data();
        lineEnd_ = lineStart_ + line.size();
        window_.reset();
        stretchStart_ = -1;
        run_ = 0;
        forEachScalar(line, [this](char32_t c, qsizetype start, qsizetype end) {
            start += lineStart_;
            end += lineStart_;
            if (isDecimalDigit(c)) {
                if (run_++ == 0)
                    runStart_ = start;
                if (run_ > kMaxDigitRun) {
                    if (stretchStart_ >= 0 && stretchStart_ < runStart_) {
                        digits_ -= run_ - 1;
                        lastDigitEnd_ = runStart_;
                        closeStretch();
                    }
                    stretchStart_ = -1;
                    return;
                }
                if (stretchStart_ >= 0 && (gap_ > kMaxGap || lastDigitEnd_ - stretchStart_ > kMaxStretch))
                    closeStretch();
                if (stretchStart_ < 0) {
                    stretchStart_ = start;
                    digits_ = 0;
                }
                ++digits_;
                lastDigitEnd_ = end;
                gap_ = 0;
                return;
            }
            run_ = 0;
            if (stretchStart_ >= 0 &&
                (breaksStretch(c) || ++gap_ > kMaxGap || lastDigitEnd_ - stretchStart_ > kMaxStretch))
                closeStretch();
        });
        if (stretchStart_ >= 0)
            closeStretch();
        if (window_)
            match(*window_);
    }

    void closeStretch()
    {
        if (digits_ >= kMinDigits)
            addWindow({boundary(std::max(lineStart_, stretchStart_ - kRoomBefore)),
                       boundary(std::min(lineEnd_, lastDigitEnd_ + kRoomAfter))});
        stretchStart_ = -1;
    }

    // i moved back off the middle of a surrogate pair.
    qsizetype boundary(qsizetype i) const
    {
        if (i > lineStart_ && i < lineEnd_ && QChar::isLowSurrogate(text_[i].unicode()) &&
            QChar::isHighSurrogate(text_[i - 1].unicode()))
            return i - 1;
        return i;
    }

    void addWindow(Window window)
    {
        if (window_ && window.start <= window_->end) {
            if (window.end - window_->start <= kMaxWindow) {
                window_->end = std::max(window_->end, window.end);
                return;
            }
            window.start = window_->end;
        }
        if (window_)
            match(*window_);
        window_ = window;
    }

    // Runs the matcher over the window and its margins and records the window's numbers.
    void match(Window window)
    {
        if (window.end <= window.start || stopped_)
            return;
        const qsizetype seenStart = boundary(std::max(lineStart_, window.start - kMargin));
        const qsizetype seenEnd = boundary(std::min(lineEnd_, window.end + kMargin));
        std::string bytes;
        unitOfByte_.clear();
        forEachScalar(text_.sliced(seenStart, seenEnd - seenStart), [&](char32_t c, qsizetype start, qsizetype) {
            appendUtf8(bytes, QChar::isSurrogate(c) ? char32_t(0xFFFD) : c); // a lone surrogate: unreadable
            unitOfByte_.resize(bytes.size(), seenStart + start);
        });
        unitOfByte_.push_back(seenEnd);

        PhoneNumberMatcher matcher(util_, bytes, region_, PhoneNumberMatcher::VALID,
                                   std::numeric_limits<int>::max());
        PhoneNumberMatch number;
        while (!stopped_ && matcher.HasNext() && matcher.Next(&number)) {
            const auto startByte = std::size_t(number.start());
            const auto endByte = startByte + std::size_t(number.length());
            if (number.start() < 0 || number.length() <= 0 || endByte > bytes.size())
                continue;
            const qsizetype start = unitOfByte_[startByte];
            const qsizetype end = unitOfByte_[endByte];
            const bool cutShort = (start == seenStart && seenStart > lineStart_) || (end == seenEnd && seenEnd < lineEnd_);
            if (end > start && start >= window.start && start < window.end && !cutShort && start >= lastEnd_) {
                lastEnd_ = end;
                stopped_ = !visit_({start, end - start, DetectionKind::phoneNumber});
            }
        }
    }

    QStringView text_;
    std::string region_;
    const PhoneNumberUtil& util_;
    const std::function<bool(const Detection&)>& visit_;
    qsizetype lastEnd_ = 0; // of the last number found
    bool stopped_ = false;

    qsizetype lineStart_ = 0;
    qsizetype lineEnd_ = 0;
    qsizetype stretchStart_ = -1;
    qsizetype lastDigitEnd_ = 0;
    int digits_ = 0;
    int gap_ = 0;
    int run_ = 0; // consecutive digits up to here
    qsizetype runStart_ = 0;
    std::optional<Window> window_;
    std::vector<qsizetype> unitOfByte_; // the text offset of each byte of a window's UTF-8 form
};

bool isKnownRegion(const char* country)
{
    static const std::set<std::string> regions = [] {
        std::set<std::string> supported;
        PhoneNumberUtil::GetInstance()->GetSupportedRegions(&supported);
        return supported;
    }();
    return country && regions.count(country) > 0;
}

void scan(QStringView text, const std::string& region, const std::function<bool(const Detection&)>& visit)
{
    PhoneNumberScanner(text, region, visit).scan();
}

constexpr PhoneNumberModuleTable kTable{PhoneNumberModuleTable::kVersion, &scan, &isKnownRegion};

} // namespace

} // namespace quillery::detectors

QUILLERY_MODULE_ENTRY(quillery::detectors::kTable)
