#pragma once

#include <QtGlobal>

namespace quillery::detectors {

// What a detector found.
enum class DetectionKind {
    link,         // a web or file-transfer address, a "www." or bare host, or a "mailto:" link
    emailAddress, // a bare e-mail address
    phoneNumber,
    date, // a date, possibly with a time of day and a zone
};

// One finding: a range of UTF-16 units of the searched text. The detectors return their findings
// sorted by start, inside the text, never overlapping and never empty.
struct Detection {
    qsizetype start = 0;
    qsizetype length = 0;
    DetectionKind kind = DetectionKind::link;

    qsizetype end() const { return start + length; }
    friend bool operator==(const Detection&, const Detection&) = default;
};

} // namespace quillery::detectors
