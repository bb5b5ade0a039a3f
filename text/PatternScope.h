#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace quillery {

// What a user's regular expression provably does, read from the pattern alone, so that a large
// text may be searched a line at a time. The reading is conservative: a construct it does not know
// for sure (lookaround, "$", "\s", negated classes, inline flags, escapes of code points) makes it
// answer "no".
struct PatternScope {
    // No match holds a line feed and whether one matches depends on its own line only: the pattern
    // finds the same matches in each line (or run of whole lines) searched by itself.
    bool withinLines = false;
    // Text every match holds; empty when none is known. Set only when withinLines.
    QString requiredLiteral;
};

// flags are the UREGEX_ flags the pattern is compiled with.
PatternScope patternScope(QStringView pattern, uint32_t flags);

} // namespace quillery
